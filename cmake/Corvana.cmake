# Shared build helpers. Every module folder follows one shape: include/ (public), src/ (one source per
# class), tests/*_test.cpp (one GoogleTest program per library), bench/*.cpp (Google Benchmark).

# cv_library(<target> [STATIC] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [SOURCES ...])
# Builds src/*.cpp (plus SOURCES) into a shared library named lib<target>.so.
function(cv_library target)
  cmake_parse_arguments(A "STATIC" "" "PUBLIC_DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(A_STATIC)
    add_library(${target} STATIC ${srcs} ${A_SOURCES})
  else()
    add_library(${target} SHARED ${srcs} ${A_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# cv_tests(<target> LIBS ... [SOURCES ...])
# One test program from tests/*_test.cpp; test cases are discovered when ctest runs.
function(cv_tests target)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs} ${A_SOURCES})
  # Com's tests folder holds the shared COM contract checker (ComContract.h) that every module's tests may use.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src
                                               ${PROJECT_SOURCE_DIR}/Code/Platform/Com/tests)
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# cv_bench(<target> LIBS ...): one benchmark program from bench/*.cpp; built, never run by ctest.
function(cv_bench target)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Idl.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake OPTIONAL)
