# kd_add_test(NAME SOURCES ... LIBS ... [PREFIX P]): one GoogleTest executable, its cases registered with
# ctest (as P.Suite.Case when the same cases are built twice).
find_package(GTest REQUIRED)
include(GoogleTest)

function(kd_add_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  foreach(src ${ARG_SOURCES})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      message(FATAL_ERROR "test ${name}: missing source ${src}")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared fixtures live in tests/support ("support/TempFolder.h").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Tests never touch the player's own data folder: the default one points into the build folder.
  set(prefix "")
  if(ARG_PREFIX)
    set(prefix TEST_PREFIX "${ARG_PREFIX}.")
  endif()
  gtest_discover_tests(${name} ${prefix} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    ENVIRONMENT "XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data/${name}")
endfunction()
