# The show for a web browser, built with emscripten (scripts/web.sh sets it up): the same show
# code over the web's own platform stand-ins, linked against SDL2, libopenmpt and libjpeg-turbo
# built for WebAssembly under ZV_WEB_PREFIX. Makes the page (index.html, zelvorant.js,
# zelvorant.wasm) in the build folder; the archive is put beside it by the script.
set(ZV_WEB_PREFIX "" CACHE PATH "where scripts/web_libs.sh installed the WebAssembly libraries")
if(NOT EXISTS "${ZV_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "ZV_WEB_PREFIX (${ZV_WEB_PREFIX}) holds no WebAssembly SDL2: run scripts/web.sh")
endif()

# libopenmpt reports a bad module by throwing; everything that meets it catches.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
include_directories(SYSTEM ${ZV_WEB_PREFIX}/include ${ZV_WEB_PREFIX}/include/SDL2)

file(GLOB core_sources CONFIGURE_DEPENDS
  src/app/*.cpp src/display/*.cpp src/res/*.cpp src/gfx/*.cpp src/music/*.cpp)
list(REMOVE_ITEM core_sources ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(core STATIC ${core_sources})
target_include_directories(core PUBLIC src)
set_source_files_properties(src/gfx/frame.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

# The SDL stand-ins as on the desktop, but for the operating system's services and the feeding of
# the sound card's ring, which the page provides (src/platform/web/).
file(GLOB platform_all CONFIGURE_DEPENDS src/platform/*.cpp)
file(GLOB platform_fake_sources CONFIGURE_DEPENDS src/platform/*_fake.cpp)
set(platform_web_sources ${platform_all})
list(REMOVE_ITEM platform_web_sources ${platform_fake_sources}
  ${CMAKE_SOURCE_DIR}/src/platform/system_posix.cpp ${CMAKE_SOURCE_DIR}/src/platform/system_sdl.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/sound_thread.cpp)
file(GLOB web_sources CONFIGURE_DEPENDS src/platform/web/*.cpp)
add_library(platform_web STATIC ${platform_web_sources} ${web_sources})
target_include_directories(platform_web PUBLIC src)

add_executable(zelvorant src/app/main.cpp)
set_target_properties(zelvorant PROPERTIES SUFFIX ".js")
# Ninja would mangle the dollar signs of these names on a command line.
file(WRITE ${CMAKE_BINARY_DIR}/link_funcs.rsp
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall\n")
target_link_options(zelvorant PRIVATE
  "@${CMAKE_BINARY_DIR}/link_funcs.rsp"
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=[page_wait_frame,page_wait_forever]"
  -sMODULARIZE -sEXPORT_NAME=createZelvorant -sENVIRONMENT=web -sINVOKE_RUN=0
  -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864 -sFORCE_FILESYSTEM
  "-sEXPORTED_RUNTIME_METHODS=[FS,ENV,callMain]"
  "-sEXPORTED_FUNCTIONS=[_main,_page_music_position]")
# wasm-ld finds symbols in archives in any order: no group needed for core and the platform.
target_link_libraries(zelvorant PRIVATE core platform_web
  ${ZV_WEB_PREFIX}/lib/libSDL2.a ${ZV_WEB_PREFIX}/lib/libopenmpt.a ${ZV_WEB_PREFIX}/lib/libjpeg.a)

# The page itself.
foreach(file index.html page.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file} COPYONLY)
endforeach()
