# Registers a GoogleTest program's suites with ctest, one entry a suite, when
# ctest runs (included from the ctest file of the program's folder; see
# vek_module_tests in cmake/VekTargets.cmake). One process per suite rather
# than per test: starting a sanitizer-built test program costs a large part
# of a second of machine time before its first test, more than most tests.
#
# Input variables: _vek_program (the test program), _vek_list (where its
# list of suites is kept between runs), _vek_environment (environment of
# every entry). The entry of suite S is named S (or <program>.S when another
# program has a suite S too) and runs --gtest_filter=S.*; a failing test's
# name shows in the output ctest prints. An entry's time limit is the
# default limit (VEK_TEST_TIMEOUT, else 120 s) for each test of its suite,
# up to 20 minutes, and its cost is its number of tests, so that ctest
# starts the long suites first.

cmake_policy(VERSION 3.22)

if(NOT EXISTS "${_vek_program}")
  get_filename_component(_vek_name "${_vek_program}" NAME)
  add_test(${_vek_name}_NOT_BUILT ${_vek_name}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${_vek_list}" OR "${_vek_program}" IS_NEWER_THAN "${_vek_list}")
  execute_process(COMMAND "${_vek_program}" --gtest_list_tests
    OUTPUT_VARIABLE _vek_output ERROR_VARIABLE _vek_error RESULT_VARIABLE _vek_result
    TIMEOUT 120)
  if(NOT _vek_result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${_vek_program} failed (${_vek_result}):\n"
      "${_vek_output}${_vek_error}")
  endif()
  # "Suite." on a line of its own, then its tests indented below it; a
  # parameterised suite or test carries a "# GetParam() = ..." comment.
  string(REPLACE ";" "\\;" _vek_output "${_vek_output}")
  string(REPLACE "\n" ";" _vek_lines "${_vek_output}")
  set(_vek_text "")
  set(_vek_suite "")
  set(_vek_count 0)
  list(APPEND _vek_lines "")
  foreach(_vek_line IN LISTS _vek_lines)
    string(REGEX REPLACE " *#.*$" "" _vek_line "${_vek_line}")
    if(_vek_line MATCHES "^  +(.+)$")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR _vek_count "${_vek_count} + 1")
      endif()
      continue()
    endif()
    if(_vek_suite AND _vek_count GREATER 0)
      string(APPEND _vek_text "${_vek_suite} ${_vek_count}\n")
    endif()
    set(_vek_suite "")
    set(_vek_count 0)
    if(_vek_line MATCHES "^([^ ]+)\\.$")
      set(_vek_suite "${CMAKE_MATCH_1}")
      if(_vek_suite MATCHES "(^|/)DISABLED_")
        set(_vek_suite "")
      endif()
    endif()
  endforeach()
  file(WRITE "${_vek_list}" "${_vek_text}")
endif()

set(_vek_limit 120)
if(DEFINED ENV{VEK_TEST_TIMEOUT})
  set(_vek_limit "$ENV{VEK_TEST_TIMEOUT}")
endif()
get_filename_component(_vek_name "${_vek_program}" NAME)
file(STRINGS "${_vek_list}" _vek_entries)
foreach(_vek_entry IN LISTS _vek_entries)
  string(REGEX MATCH "^([^ ]+) ([0-9]+)$" _vek_match "${_vek_entry}")
  set(_vek_suite "${CMAKE_MATCH_1}")
  set(_vek_count "${CMAKE_MATCH_2}")
  set(_vek_test "${_vek_suite}")
  # Each folder's ctest file is read on its own: the names taken so far are
  # kept where every folder sees them.
  get_property(_vek_taken GLOBAL PROPERTY VEK_SUITE_ENTRIES)
  if("${_vek_suite}" IN_LIST _vek_taken)
    set(_vek_test "${_vek_name}.${_vek_suite}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VEK_SUITE_ENTRIES "${_vek_suite}")
  math(EXPR _vek_timeout "${_vek_limit} * ${_vek_count}")
  if(_vek_timeout GREATER 1200)
    set(_vek_timeout 1200)
  endif()
  add_test("${_vek_test}" "${_vek_program}" "--gtest_filter=${_vek_suite}.*" --gtest_color=no)
  set_tests_properties("${_vek_test}" PROPERTIES TIMEOUT ${_vek_timeout} COST ${_vek_count}
    ENVIRONMENT "${_vek_environment}")
endforeach()
