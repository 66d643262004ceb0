# kd_add_test(NAME SOURCES ... LIBS ...): one GoogleTest executable, its cases registered with ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(kd_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
