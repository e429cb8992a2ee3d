# Build helpers shared by every part of the tree.

# Sources of a folder (not recursive), re-globbed when files come and go.
function(brov_glob_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Sources of a folder and of its sub-folders by concern, re-globbed when files come and go.
function(brov_glob_sources_recursive out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# How each library of the tree compiles: the standard library's common headers precompiled (most
# of what a library source compiles before its own code, about a quarter of its time under the
# sanitizers; C sources are left out), and a unity build where BROV_UNITY_LIBRARIES asks for it.
set(BROV_LIBRARY_PCH_HEADERS <algorithm> <atomic> <cstdint> <cstdio> <cstring> <functional> <map>
    <memory> <mutex> <set> <string> <string_view> <unordered_map> <utility> <vector>)
# The header is compiled once, by a donor compiled with a library's flags, and every library
# reuses it: what their flags differ in (an engine module's BROV_BUILDING_ definition, the
# floating-point settings of the scene and the model) leaves the standard headers as they are,
# and the compiler refuses a header that does not fit (-Winvalid-pch, an error with BROV_WERROR).
function(brov_library_pch)
  add_library(brov_library_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/LibraryPchDonor.cpp)
  foreach(h ${BROV_LIBRARY_PCH_HEADERS})
    target_precompile_headers(brov_library_pch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
endfunction()
function(brov_library_compile target)
  if(NOT TARGET brov_library_pch)
    brov_library_pch()
  endif()
  target_precompile_headers(${target} REUSE_FROM brov_library_pch)
  brov_library_unity(${target})
endfunction()

# With BROV_UNITY_LIBRARIES a library's sources are compiled sixteen to a translation unit: under
# the sanitizers most of a source's time goes to generating the code of the templates it uses,
# which sources of one library share.
function(brov_library_unity target)
  if(BROV_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # As for the tests: a class with a member of an anonymous namespace's type, defined in an
    # included file, would warn.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Every executable (program, test, benchmark) gets the global operator new/delete that
# routes through Brov::Alloc; a shared library never does. The sanitizer builds keep the C
# library's in every executable, whatever BROV_GLOBAL_NEW says: the sanitizer's own allocator
# then sees each block of the process and matches each delete to its new (Brov::Alloc there
# hands its blocks to the C heap too).
#   brov_executable(target)
function(brov_executable target)
  if(BROV_GLOBAL_NEW AND NOT BROV_SANITIZE AND NOT BROV_TSAN)
    # One object, compiled once (brov/CMakeLists.txt), linked into every executable.
    target_link_libraries(${target} PRIVATE brov_global_new BrovBase)
    target_compile_definitions(${target} PRIVATE BROV_GLOBAL_NEW_LINKED=1)
  endif()
endfunction()

# An engine module: an object library (linked statically into the plug-in) plus its shared
# library named Brov<Name>_7c (or _7cd when checking).
#   brov_module(Base DIR base DEPENDS platform ...)
function(brov_module name)
  cmake_parse_arguments(M "" "DIR" "DEPENDS" ${ARGN})
  brov_glob_sources(_srcs ${CMAKE_CURRENT_SOURCE_DIR}/${M_DIR})
  set(obj Brov${name}_obj)
  add_library(${obj} OBJECT ${_srcs})
  brov_library_compile(${obj})
  target_include_directories(${obj} PUBLIC ${PROJECT_SOURCE_DIR}/brov/include)
  target_link_libraries(${obj} PUBLIC ${M_DEPENDS})
  target_compile_definitions(${obj} PRIVATE BROV_BUILDING_${name})
  add_library(Brov${name} SHARED $<TARGET_OBJECTS:${obj}>)
  set_target_properties(Brov${name} PROPERTIES OUTPUT_NAME Brov${name}${BROV_SUFFIX})
  target_include_directories(Brov${name} PUBLIC ${PROJECT_SOURCE_DIR}/brov/include)
  target_link_libraries(Brov${name} PUBLIC ${M_DEPENDS})
endfunction()

# A library of the simulator: src/ (with its sub-folders), include/, tests/*.cpp under its
# folder. Header-only until it has sources. THREADED marks its tests as a threaded program.
function(ferrox_library name)
  cmake_parse_arguments(L "THREADED" "" "DEPENDS;TEST_DEPENDS;TEST_EXCLUDE" ${ARGN})
  brov_glob_sources_recursive(_srcs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(_srcs)
    # The objects are compiled once: the static library is made of them, and the patch
    # plug-in links them without the shared engine that the library links publicly.
    add_library(${name}_obj OBJECT ${_srcs})
    brov_library_compile(${name}_obj)
    target_include_directories(${name}_obj PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                           PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name}_obj PUBLIC ${L_DEPENDS})
    add_library(${name} STATIC $<TARGET_OBJECTS:${name}_obj>)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
  set(_threaded)
  if(L_THREADED)
    set(_threaded THREADED)
  endif()
  brov_add_tests(${name}_tests DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests LIBS ${name} ${L_TEST_DEPENDS} ${_threaded}
                 EXCLUDE ${L_TEST_EXCLUDE})
endfunction()

# The headers every test program compiles: the test framework, the standard library's common
# headers and the test support's tree paths. They are compiled once into a precompiled header
# that the test programs share (brov_test_pch); a program whose compile flags differ (window
# tests with Qt, a SANITIZED program outside the sanitizer builds) precompiles the same list for
# itself.
set(BROV_TEST_PCH_HEADERS <gtest/gtest.h> <BuildPaths.h> <algorithm> <atomic>
    <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <set> <sstream> <string> <thread> <vector>)

# The donor of the shared precompiled header: a program that does nothing, compiled with the
# flags of a plain test program.
function(brov_test_pch)
  add_executable(brov_test_pch ${PROJECT_SOURCE_DIR}/tests/support/PchDonor.cpp)
  target_link_libraries(brov_test_pch PRIVATE test_support GTest::gtest Threads::Threads)
  target_precompile_headers(brov_test_pch PRIVATE ${BROV_TEST_PCH_HEADERS})
endfunction()

# One GoogleTest program from the sources of a folder; every test becomes a CTest entry with
# a time-out, so a hang fails instead of stalling the run. ENVIRONMENT sets variables for the
# tests' runs (QT_QPA_PLATFORM=offscreen for window tests). SANITIZED builds the program with
# the address and undefined-behaviour sanitizers in every build except the thread sanitizer's.
# THREADED marks a program whose code shares state between threads: the thread sanitizer's
# build registers only those as tests and leaves the others out of its default build. OWN_PCH
# gives the program a precompiled header of its own (with PCH_HEADERS added), for programs whose
# compile flags differ from a plain test program's.
# With BROV_UNITY_TESTS the program is compiled as a unity build: its sources are included sixteen
# to a translation unit, which saves most of the per-file cost of the test framework's headers.
# QT marks a program that runs Qt (or starts a program that does, which inherits its
# environment): in the thread sanitizer's build its runs read the suppressions of Qt's
# uninstrumented libraries.
# EXCLUDE names sources of DIR that another program compiles (the allocator's, brov_alloc_tests).
#   brov_add_tests(name DIR dir LIBS ... [TIMEOUT s] [ENVIRONMENT VAR=value ...] [SANITIZED]
#                  [THREADED] [QT] [OWN_PCH] [PLAIN_MAIN] [PCH_HEADERS header ...] [EXCLUDE file ...])
function(brov_add_tests name)
  cmake_parse_arguments(T "SANITIZED;THREADED;QT;OWN_PCH;PLAIN_MAIN" "DIR;TIMEOUT" "LIBS;SOURCES;ENVIRONMENT;PCH_HEADERS;EXCLUDE" ${ARGN})
  set(_srcs ${T_SOURCES})
  if(T_DIR)
    brov_glob_sources(_dir_srcs ${T_DIR})
    foreach(_excluded IN LISTS T_EXCLUDE)
      list(REMOVE_ITEM _dir_srcs ${T_DIR}/${_excluded})
    endforeach()
    list(APPEND _srcs ${_dir_srcs})
  endif()
  if(NOT _srcs)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The sanitizers slow a test several times, and on two cores four tests share them: the time
  # limit doubles there, still failing a hang.
  if(BROV_SANITIZE OR BROV_TSAN)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 2")
  endif()
  # The common entry (tests/support/TestMain.cpp) turns the engine's failed checks and guarded
  # faults into failures of the running test; a program below the engine (PLAIN_MAIN), which
  # cannot link it, keeps the framework's. The sanitizer's settings come with every program.
  add_executable(${name} ${_srcs} ${PROJECT_SOURCE_DIR}/tests/support/AsanOptions.cpp)
  if(T_PLAIN_MAIN)
    set(_entry GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/brov/include)
  else()
    set(_entry test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest ${_entry} Threads::Threads)
  if(BROV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # The common settings ask whether the program defines its own as a weak symbol: beside a
    # source of the program that defines them, the compiler knows the answer and warns.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/AsanOptions.cpp PROPERTIES
                                SKIP_UNITY_BUILD_INCLUSION ON)
    # GCC warns about a class with a base or member in an anonymous namespace when the class is
    # defined in an included file; in a unity build every source is an included file, so each
    # test of a fixture in an anonymous namespace would warn.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(T_THREADED)
    set_property(GLOBAL APPEND PROPERTY BROV_THREADED_TESTS ${name})
  elseif(BROV_TSAN)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # The sanitizer builds' own flags already hold the address and undefined-behaviour checks.
  set(_own_flags OFF)
  if(T_SANITIZED AND NOT BROV_TSAN AND NOT BROV_SANITIZE)
    set(_own_flags ON)
    target_compile_options(${name} PRIVATE -fsanitize=address,${BROV_UB_CHECKS} -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=address,${BROV_UB_CHECKS})
  endif()
  # Each suite (each test, in the checking build) starts the program anew. Linked at a fixed
  # address, it has few relocations to apply at each start: under the address sanitizer a large
  # test program then starts in about two thirds of the time. The thread sanitizer's builds keep
  # the default.
  if(NOT BROV_TSAN)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(_own_flags OR T_OWN_PCH OR T_PCH_HEADERS)
    target_precompile_headers(${name} PRIVATE ${BROV_TEST_PCH_HEADERS} ${T_PCH_HEADERS})
  else()
    if(NOT TARGET brov_test_pch)
      brov_test_pch()
    endif()
    target_precompile_headers(${name} REUSE_FROM brov_test_pch)
  endif()
  brov_tree_path(${name} BROV_TEST_SOURCE_DIR SOURCE "")
  brov_tree_path(${name} BROV_TEST_BINARY_DIR BUILD "")
  brov_executable(${name})
  if(T_QT AND BROV_TSAN)
    list(APPEND T_ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-qt.supp")
  endif()
  set(_props TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    list(JOIN T_ENVIRONMENT ";" _env)
    list(APPEND _props ENVIRONMENT "${_env}")
  endif()
  if(BROV_TSAN AND NOT T_THREADED)
    return()
  endif()
  if(BROV_TEST_SUITES)
    brov_discover_suites(${name} ${T_TIMEOUT} "${T_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${_props})
  endif()
endfunction()

# One CTest entry per suite of a test program rather than per test: each suite's tests run in
# one process. Under the sanitizers a process's start and exit (the shadow memory, the leak
# check) cost more than most tests, so the sanitizer builds run this way; the checking build
# keeps a process per test. The suites are listed when CTest starts, after the program is built
# (cmake/BrovSuiteDiscovery.cmake).
function(brov_discover_suites target timeout environment)
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  # The address sanitizer's build also runs each program whole, its suites shuffled, so a state
  # one suite leaves for another shows; the thread sanitizer's keeps to a process a suite.
  if(BROV_SANITIZE)
    set(_whole ON)
  else()
    set(_whole OFF)
  endif()
  string(CONCAT _include
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${_base}.cmake\" OR\n"
    "     NOT \"${_base}.cmake\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${_base}.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${_base}.cmake\" IS_NEWER_THAN \"${PROJECT_SOURCE_DIR}/cmake/BrovSuiteDiscovery.cmake\" OR\n"
    "     NOT \"${_base}.cmake\" IS_NEWER_THAN \"${PROJECT_SOURCE_DIR}/cmake/SuiteCosts.txt\" OR\n"
    "     NOT \"${_base}.cmake\" IS_NEWER_THAN \"${PROJECT_SOURCE_DIR}/cmake/BrovSuiteRun.sh\")\n"
    "    include(\"${PROJECT_SOURCE_DIR}/cmake/BrovSuiteDiscovery.cmake\")\n"
    "    brov_discover_suites_impl(\n"
    "      SUITE_PROGRAM [==[$<TARGET_FILE:${target}>]==]\n"
    "      SUITE_RUNNER [==[${PROJECT_SOURCE_DIR}/cmake/BrovSuiteRun.sh]==]\n"
    "      SUITE_NAME [==[${target}]==]\n"
    "      SUITE_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      SUITE_TIMEOUT ${timeout}\n"
    "      SUITE_ENVIRONMENT [==[${environment}]==]\n"
    "      SUITE_CTEST_FILE [==[${_base}.cmake]==]\n"
    "      SUITE_WHOLE ${_whole})\n"
    "  endif()\n"
    "  include(\"${_base}.cmake\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_include}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# Defines NAME for TARGET as a path in the build tree (BUILD) or the source tree (SOURCE), given
# relative to the tree's top (generator expressions allowed, e.g. bin/$<TARGET_FILE_NAME:zal>).
# The definition expands to a call of the test support that joins the tree's place at run time,
# so the compilation itself names no absolute path and a clone of the tree in another folder is
# served by the compiler cache. The call's declaration comes with the target's precompiled
# header (a test program's has it; another target gets one of just that header).
#   brov_tree_path(target GANTREL_ZAL BUILD bin/zal)
function(brov_tree_path target name tree relative)
  if(tree STREQUAL "BUILD")
    set(_join BuildPath)
  elseif(tree STREQUAL "SOURCE")
    set(_join SourcePath)
  else()
    message(FATAL_ERROR "brov_tree_path: BUILD or SOURCE, not ${tree}")
  endif()
  target_compile_definitions(${target} PRIVATE "${name}=brov_test::${_join}(\"${relative}\")")
  target_link_libraries(${target} PRIVATE test_support)
  get_target_property(_shared ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(_own ${target} PRECOMPILE_HEADERS)
  if(NOT _shared AND NOT _own)
    target_precompile_headers(${target} PRIVATE <BuildPaths.h>)
  endif()
endfunction()
