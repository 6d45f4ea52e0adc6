# The show for a web browser, built with emscripten (scripts/web.sh sets it up): the same show
# code over the web's platform (cmake/libraries.cmake), linked against SDL2, libopenmpt and
# libjpeg-turbo built for WebAssembly under ZV_WEB_PREFIX. Makes the page (index.html,
# zelvorant.js, zelvorant.wasm) in the build folder; the archive is put beside it by the script.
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
  "-sEXPORTED_FUNCTIONS=[_main,_page_music_position,_page_sound_off]")
# wasm-ld finds symbols in archives in any order: no group needed for core and the platform.
target_link_libraries(zelvorant PRIVATE core platform_web
  ${ZV_WEB_PREFIX}/lib/libSDL2.a ${ZV_WEB_PREFIX}/lib/libopenmpt.a ${ZV_WEB_PREFIX}/lib/libjpeg.a)

# The page itself.
foreach(file index.html page.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file} COPYONLY)
endforeach()
