find_package(GTest CONFIG REQUIRED)
include(GoogleTest)

# quorvane_add_test(<file> LABEL <label>): one GoogleTest executable per test file.
function(quorvane_add_test file)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  get_filename_component(name ${file} NAME_WE)
  add_executable(${name} ${file})
  target_link_libraries(${name} PRIVATE quorvane_test_support GTest::gtest_main GTest::gmock)
  # Discovery writes the properties out as plain words: an empty value would swallow the next.
  set(properties LABELS ${ARG_LABEL})
  if(QUORVANE_SANITIZE)
    list(APPEND properties ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()
