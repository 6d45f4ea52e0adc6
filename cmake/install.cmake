# Installing like a desktop program (GNUInstallDirs), and the Debian package made from that by
# CPack (scripts/package.sh). Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)
set(ZV_INSTALL_GAMESDIR games CACHE STRING "folder for the show, relative to the prefix")
set(ZV_INSTALL_GAMEDATADIR ${CMAKE_INSTALL_DATADIR}/games/zelvorant CACHE STRING
    "folder for the show's archive, relative to the prefix")
cmake_path(ABSOLUTE_PATH ZV_INSTALL_GAMESDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           NORMALIZE OUTPUT_VARIABLE zv_games_folder)
cmake_path(ABSOLUTE_PATH ZV_INSTALL_GAMEDATADIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
           NORMALIZE OUTPUT_VARIABLE ZV_DATA_FOLDER)

# The show falls back to the installed archive; where that is, is decided here, at build time.
set_property(SOURCE src/res/pak.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "ZV_INSTALLED_DATA_FOLDER=\"${ZV_DATA_FOLDER}\"")
target_compile_definitions(zelvorant PRIVATE "ZV_VERSION=\"${PROJECT_VERSION}\"")

# The icon, drawn from the title picture that the content generator writes.
find_package(PNG REQUIRED)
target_link_libraries(makeicon PRIVATE PNG::PNG)
set(icon_sizes 256 128 64 48 32)
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_files "")
foreach(size ${icon_sizes})
  list(APPEND icon_files ${icon_dir}/${size}x${size}/zelvorant.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND makeicon ${CMAKE_BINARY_DIR}/data/tit.jpg ${icon_dir} ${icon_sizes}
  DEPENDS makeicon ${CMAKE_BINARY_DIR}/data/tit.jpg
  COMMENT "Drawing the menu icon from the title picture"
  VERBATIM)

# Manual pages, the changelog and the desktop entry carry the version and the install folders.
find_program(GZIP gzip REQUIRED)
set(ZV_SHOW_PATH ${zv_games_folder}/zelvorant)
set(ZV_MAINTAINER "zelvorant developers <maintainers@users.noreply.c-seed-f31a79a5.example>")
configure_file(packaging/zelvorant.desktop.in ${CMAKE_BINARY_DIR}/packaging/zelvorant.desktop @ONLY)
set(packed_docs "")
foreach(page zelvorant.6 zvpak.1 zvcapture.1 changelog)
  set(source ${CMAKE_SOURCE_DIR}/packaging/man/${page})
  if(page STREQUAL "changelog")
    set(source ${CMAKE_SOURCE_DIR}/packaging/changelog.in)
  endif()
  configure_file(${source} ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  # -n: no name or time stamp inside, so the package is the same on every build.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    COMMAND ${GZIP} -9nfk ${CMAKE_BINARY_DIR}/packaging/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}
    VERBATIM)
  list(APPEND packed_docs ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(install_files ALL DEPENDS ${icon_files} ${packed_docs})
add_dependencies(install_files show_data) # the title picture comes with the show's data

install(TARGETS zelvorant DESTINATION ${ZV_INSTALL_GAMESDIR})
install(TARGETS zvpak DESTINATION ${CMAKE_INSTALL_BINDIR})
set(zv_pages zelvorant.6 zvpak.1)
if(TARGET zvcapture)
  install(TARGETS zvcapture DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND zv_pages zvcapture.1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/zelvorant.pak DESTINATION ${ZV_INSTALL_GAMEDATADIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/zelvorant.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${icon_sizes})
  install(FILES ${icon_dir}/${size}x${size}/zelvorant.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(page ${zv_pages})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: everything above, with the dependencies dpkg-shlibdeps finds in the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvorant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX}) # the folder the show looks in
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(zv_tools_text "zvpak, the tool that makes, lists, unpacks and checks
the show's archives, so that you can make a show of your own pictures and
music.")
if(TARGET zvcapture)
  set(zv_tools_text "zvpak, the tool that makes, lists, unpacks and checks
the show's archives, so that you can make a show of your own pictures and
music, and zvcapture, which captures the show to a video file with its music.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "picture show driven by its music
zelvorant by trevosk is a self-running picture show: its tracker module picks
one of ten pictures with every order and fades it in and out with the rows,
in full screen or in a window. The show ends by itself as the music slows down
and fades out.
.
The package also holds ${zv_tools_text}")
include(CPack)
