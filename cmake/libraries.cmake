# The show's code and its platform, defined once for every world. Included by the top-level
# CMakeLists.txt before anything that links them; sets show_libraries (the desktop's),
# test_libraries (the doubles') and capture_libraries (the capture's) for the executables.

if(EMSCRIPTEN)
  set(ZV_WEB_PREFIX "" CACHE PATH "where scripts/web_libs.sh installed the WebAssembly libraries")
  if(NOT EXISTS "${ZV_WEB_PREFIX}/lib/libSDL2.a")
    message(FATAL_ERROR "ZV_WEB_PREFIX (${ZV_WEB_PREFIX}) holds no WebAssembly SDL2: run scripts/web.sh")
  endif()
  # libopenmpt reports a bad module by throwing; everything that meets it catches.
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
  include_directories(SYSTEM ${ZV_WEB_PREFIX}/include ${ZV_WEB_PREFIX}/include/SDL2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
endif()

# The show and engine code, free of platform calls; main.cpp is the show's entry and stays out
# so that tools and tests can bring their own.
file(GLOB core_sources CONFIGURE_DEPENDS
  src/app/*.cpp src/display/*.cpp src/res/*.cpp src/gfx/*.cpp src/music/*.cpp)
list(REMOVE_ITEM core_sources ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
add_library(core STATIC ${core_sources})
target_include_directories(core PUBLIC src)
if(NOT EMSCRIPTEN)
  target_link_libraries(core PUBLIC JPEG::JPEG)
endif()

# The platform: each world links the rules every world shares and its own drivers. Which world an
# executable gets is decided here, at link time.
#   desktop: SDL's window, display and sound card fed by a thread, libopenmpt, the operating
#            system's services
#   fake:    the test doubles
#   capture: frames to zvcapture's encoder, time on the frame clock (src/platform/capture/)
#   web:     the desktop's SDL window, display and sound card, fed and served by the page
#            (src/platform/web/)
set(platform ${CMAKE_SOURCE_DIR}/src/platform)
set(platform_shared_sources ${platform}/ddraw_memory.cpp)
set(platform_screenless_sources ${platform}/window_memory.cpp) # windows nobody sees
set(platform_sound_sources ${platform}/bass.cpp ${platform}/module_render.cpp) # the sound front
set(platform_sdl_sources ${platform}/ddraw_sdl.cpp ${platform}/window_sdl.cpp
  ${platform}/sound_card.cpp ${platform}/sound_sdl.cpp ${platform}/sound_clock.cpp
  ${platform_sound_sources})
set(platform_desktop_sources ${platform}/system_posix.cpp ${platform}/system_sdl.cpp
  ${platform}/frame_shown_desktop.cpp ${platform}/sound_thread.cpp ${platform}/server_delay_pulse.cpp)
file(GLOB platform_fake_sources CONFIGURE_DEPENDS ${platform}/*_fake.cpp)
file(GLOB platform_capture_sources CONFIGURE_DEPENDS ${platform}/capture/*.cpp)
file(GLOB platform_web_sources CONFIGURE_DEPENDS ${platform}/web/*.cpp)

if(EMSCRIPTEN)
  add_library(platform_web STATIC ${platform_shared_sources} ${platform_sdl_sources}
    ${platform_web_sources})
  target_include_directories(platform_web PUBLIC src)
  return()
endif()

add_library(platform_desktop STATIC ${platform_shared_sources} ${platform_sdl_sources}
  ${platform_desktop_sources})
target_include_directories(platform_desktop PUBLIC src)
target_link_libraries(platform_desktop PUBLIC PkgConfig::SDL2 PkgConfig::OPENMPT PkgConfig::PULSE
  Threads::Threads)

add_library(platform_fake STATIC ${platform_shared_sources} ${platform_screenless_sources}
  ${platform_fake_sources})
target_include_directories(platform_fake PUBLIC src)
target_link_libraries(platform_fake PUBLIC Threads::Threads)

add_library(platform_capture STATIC ${platform_shared_sources} ${platform_screenless_sources}
  ${platform_capture_sources} ${platform_sound_sources})
target_include_directories(platform_capture PUBLIC src)
target_link_libraries(platform_capture PUBLIC PkgConfig::OPENMPT)

# core and the platform refer to each other (fatal_error, for one), hence the rescanned group.
set(show_libraries "$<LINK_GROUP:RESCAN,core,platform_desktop>")
set(test_libraries "$<LINK_GROUP:RESCAN,core,platform_fake>")
set(capture_libraries "$<LINK_GROUP:RESCAN,core,platform_capture>")
