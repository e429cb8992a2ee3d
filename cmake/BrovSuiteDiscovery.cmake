# Run by CTest before the tests: lists the suites of one GoogleTest program and writes a CTest
# file with one test per suite, "<program>:<suite>", run through cmake/BrovSuiteRun.sh as
# `<program> --gtest_filter=<suite>.*` in a shuffled order; the runner fails the suite when fewer
# of its tests started than the listing names here (its disabled tests left out). With SUITE_WHOLE
# the whole program runs once more in one process, "<program>:*".
# A suite's time limit is the program's limit per test, times the suite's test count, at most
# three times that limit and never more than 15 minutes, so a hang fails within minutes.
#
# Called from the include file that brov_discover_suites writes, with:
#   SUITE_PROGRAM      the program's path
#   SUITE_RUNNER       the script that runs a suite and judges it (cmake/BrovSuiteRun.sh)
#   SUITE_NAME         the program's name (the prefix of each test's name)
#   SUITE_WORKING_DIR  the folder the tests run in
#   SUITE_TIMEOUT      the limit per test, in seconds
#   SUITE_ENVIRONMENT  VAR=value entries for the tests' runs (a list)
#   SUITE_CTEST_FILE   the file to write
#   SUITE_WHOLE        ON to run the whole program in one process as well (below)
# The costs that stand in for a record of past runs (cmake/SuiteCosts.txt).
set(_BROV_SUITE_COSTS "${CMAKE_CURRENT_LIST_DIR}/SuiteCosts.txt")

function(brov_discover_suites_impl)
  cmake_parse_arguments(S "" "SUITE_PROGRAM;SUITE_RUNNER;SUITE_NAME;SUITE_WORKING_DIR;SUITE_TIMEOUT;SUITE_CTEST_FILE;SUITE_WHOLE"
                        "SUITE_ENVIRONMENT" ${ARGN})
  execute_process(COMMAND "${S_SUITE_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${S_SUITE_WORKING_DIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE _out
                  ERROR_VARIABLE _err
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${S_SUITE_PROGRAM} failed (${_rc}):\n${_out}\n${_err}")
  endif()

  # A suite's line starts in the first column and ends its name with a full stop (a typed or
  # parameterised suite adds a comment); its tests follow, indented.
  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_suites)
  set(_suite)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_count_${_suite} 0)
    elseif(_suite AND _line MATCHES "^  [^ ]" AND NOT _line MATCHES "^  DISABLED_"
           AND NOT _suite MATCHES "^DISABLED_")
      math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
    endif()
  endforeach()

  file(STRINGS "${_BROV_SUITE_COSTS}" _cost_lines REGEX "^[^#]")
  foreach(_line IN LISTS _cost_lines)
    if(_line MATCHES "^${S_SUITE_NAME}:([^ ]+) +([0-9]+)$")
      set(_cost_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()

  list(JOIN S_SUITE_ENVIRONMENT ";" _env)
  set(_content "")
  set(_all_tests 0)
  set(_all_limit 0)
  set(_all_cost 0)
  foreach(_suite IN LISTS _suites)
    set(_tests ${_count_${_suite}})
    set(_n ${_tests})
    if(_n GREATER 3)
      set(_n 3)
    endif()
    if(_n LESS 1)
      set(_n 1)
    endif()
    math(EXPR _limit "${S_SUITE_TIMEOUT} * ${_n}")
    if(_limit GREATER 900)
      set(_limit 900)
    endif()
    set(_test "${S_SUITE_NAME}:${_suite}")
    string(APPEND _content
      "add_test([==[${_test}]==] [==[${S_SUITE_RUNNER}]==] [==[${S_SUITE_PROGRAM}]==] [==[${_suite}]==] ${_tests})\n"
      "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${S_SUITE_WORKING_DIR}]==]"
      " TIMEOUT ${_limit}")
    if(_env)
      string(APPEND _content " ENVIRONMENT [==[${_env}]==]")
    endif()
    if(DEFINED _cost_${_suite})
      string(APPEND _content " COST ${_cost_${_suite}}")
      math(EXPR _all_cost "${_all_cost} + ${_cost_${_suite}}")
    else()
      math(EXPR _all_cost "${_all_cost} + 1")
    endif()
    string(APPEND _content ")\n")
    math(EXPR _all_tests "${_all_tests} + ${_tests}")
    math(EXPR _all_limit "${_all_limit} + ${_limit}")
  endforeach()

  # The whole program in one process as well, its suites and their tests in a shuffled order: a
  # test that passes only in a process of its own suite (a state another suite leaves, a root or a
  # hook a test does not put back) fails there. Named "<program>:*"; its time limit is the sum of
  # its suites', at most 15 minutes as for every suite (the longest of these runs takes about five
  # minutes on two loaded cores, so a hang fails while a CI run still has time to name it), and
  # its cost theirs, so CTest starts it among the first.
  list(LENGTH _suites _suite_count)
  if(S_SUITE_WHOLE AND _suite_count GREATER 1)
    if(_all_limit GREATER 900)
      set(_all_limit 900)
    endif()
    set(_test "${S_SUITE_NAME}:*")
    string(APPEND _content
      "add_test([==[${_test}]==] [==[${S_SUITE_RUNNER}]==] [==[${S_SUITE_PROGRAM}]==] [==[*]==] ${_all_tests})\n"
      "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${S_SUITE_WORKING_DIR}]==]"
      " TIMEOUT ${_all_limit} COST ${_all_cost}")
    if(_env)
      string(APPEND _content " ENVIRONMENT [==[${_env}]==]")
    endif()
    string(APPEND _content ")\n")
  endif()
  file(WRITE "${S_SUITE_CTEST_FILE}" "${_content}")
endfunction()
