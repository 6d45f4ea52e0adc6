# The tests: unit tests on the platform doubles, the real backends headless, the demo script with
# its neighbours replaced, end-to-end checks of the real executables, and the fuzz corpora.
find_package(GTest REQUIRED)
enable_testing()
include(GoogleTest)

# tests/platform/ exercises the real backends headless; tests/app/demo_test.cpp drives the show
# script with its neighbours replaced (see tests/app).
file(GLOB_RECURSE unit_test_sources CONFIGURE_DEPENDS tests/*_test.cpp)
file(GLOB platform_test_sources CONFIGURE_DEPENDS tests/platform/*_test.cpp)
list(REMOVE_ITEM unit_test_sources ${CMAKE_SOURCE_DIR}/tests/app/demo_test.cpp ${platform_test_sources})
add_executable(unit_tests ${unit_test_sources})
target_include_directories(unit_tests PRIVATE tests)
target_link_libraries(unit_tests PRIVATE lzpack xm portablemath capture_plan ${test_libraries}
  GTest::gtest_main GTest::gmock ZLIB::ZLIB)
# The module writer's tests read its output back with libopenmpt.
target_link_libraries(unit_tests PRIVATE PkgConfig::OPENMPT)
# Tests that read the built show's data find it in their working folder, the build folder.
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)

# The surface rules on their own, under a driver of the test's.
list(REMOVE_ITEM platform_test_sources ${CMAKE_SOURCE_DIR}/tests/platform/ddraw_memory_test.cpp)
add_executable(ddraw_memory_tests tests/platform/ddraw_memory_test.cpp
  ${platform_shared_sources} ${platform_screenless_sources} ${platform}/window_fake.cpp
  ${platform}/calls_fake.cpp)
target_include_directories(ddraw_memory_tests PRIVATE src tests)
target_link_libraries(ddraw_memory_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(ddraw_memory_tests DISCOVERY_TIMEOUT 60)

add_executable(platform_tests ${platform_test_sources} tests/platform/headless.cpp)
target_include_directories(platform_tests PRIVATE tests)
target_link_libraries(platform_tests PRIVATE lzpack xm ${show_libraries} GTest::gtest_main)
gtest_discover_tests(platform_tests DISCOVERY_TIMEOUT 60)

add_subdirectory(tests/app)

# End-to-end checks of the real executables: tests/e2e/<name>.sh, run from the build folder.
file(GLOB e2e_scripts CONFIGURE_DEPENDS tests/e2e/*.sh)
foreach(script ${e2e_scripts})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e.${name} COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # Exit code 77: the script found what it needs missing and skipped.
  set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 300 RUN_SERIAL ON SKIP_RETURN_CODE 77)
endforeach()
# The whole show through a sound server, twice, and libopenmpt's player for as long; once
# through PulseAudio and once through PipeWire.
set_tests_properties(e2e.real_playback PROPERTIES TIMEOUT 900)
add_test(NAME e2e.real_playback_pipewire
         COMMAND env ZV_SOUND_SERVER=pipewire bash ${CMAKE_SOURCE_DIR}/tests/e2e/real_playback.sh
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.real_playback_pipewire PROPERTIES TIMEOUT 900 RUN_SERIAL ON)

# Each fuzz/<name>_fuzz.cpp is one libFuzzer entry. It always builds as replay_<name>, a plain
# program that feeds it the files of fuzz/corpus/<name>/, which ctest runs; with ZV_FUZZ (clang)
# it also builds as the real fuzzer fuzz_<name>.
file(GLOB fuzz_sources CONFIGURE_DEPENDS fuzz/*_fuzz.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  add_executable(replay_${name} ${source} fuzz/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE lzpack ${test_libraries})
  add_test(NAME fuzz_replay.${name} COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(ZV_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE lzpack ${test_libraries})
  endif()
endforeach()
