# Build helpers shared by every part of the tree.

# Sources of a folder (not recursive), re-globbed when files come and go.
function(brov_glob_sources out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Every executable (program, test, benchmark) gets the global operator new/delete that
# routes through Brov::Alloc; a shared library never does.
function(brov_executable target)
  if(BROV_GLOBAL_NEW)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/brov/base/GlobalNew.cpp)
    target_compile_definitions(${target} PRIVATE BROV_GLOBAL_NEW_LINKED=1)
    target_link_libraries(${target} PRIVATE BrovBase)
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
  target_include_directories(${obj} PUBLIC ${PROJECT_SOURCE_DIR}/brov/include)
  target_link_libraries(${obj} PUBLIC ${M_DEPENDS})
  target_compile_definitions(${obj} PRIVATE BROV_BUILDING_${name})
  add_library(Brov${name} SHARED $<TARGET_OBJECTS:${obj}>)
  set_target_properties(Brov${name} PROPERTIES OUTPUT_NAME Brov${name}${BROV_SUFFIX})
  target_include_directories(Brov${name} PUBLIC ${PROJECT_SOURCE_DIR}/brov/include)
  target_link_libraries(Brov${name} PUBLIC ${M_DEPENDS})
endfunction()

# A library of the simulator: src/*.cpp, include/, tests/*.cpp under its folder.
# Header-only until it has sources.
function(ferrox_library name)
  cmake_parse_arguments(L "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  brov_glob_sources(_srcs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(_srcs)
    # The objects are compiled once: the static library is made of them, and the patch
    # plug-in links them without the shared engine that the library links publicly.
    add_library(${name}_obj OBJECT ${_srcs})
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
  brov_add_tests(${name}_tests DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests LIBS ${name} ${L_TEST_DEPENDS})
endfunction()

# One GoogleTest program from the sources of a folder; every test becomes a CTest entry with
# a time-out, so a hang fails instead of stalling the run. ENVIRONMENT sets variables for the
# tests' runs (QT_QPA_PLATFORM=offscreen for window tests).
#   brov_add_tests(name DIR dir LIBS ... [TIMEOUT s] [ENVIRONMENT VAR=value ...])
function(brov_add_tests name)
  cmake_parse_arguments(T "" "DIR;TIMEOUT" "LIBS;SOURCES;ENVIRONMENT" ${ARGN})
  set(_srcs ${T_SOURCES})
  if(T_DIR)
    brov_glob_sources(_dir_srcs ${T_DIR})
    list(APPEND _srcs ${_dir_srcs})
  endif()
  if(NOT _srcs)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    BROV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" BROV_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  brov_executable(${name})
  set(_props TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    list(JOIN T_ENVIRONMENT ";" _env)
    list(APPEND _props ENVIRONMENT "${_env}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${_props})
endfunction()
