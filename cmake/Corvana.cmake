# Shared build helpers. Every module folder follows one shape: include/ (public), src/ (one source per
# class), tests/*_test.cpp (one GoogleTest program per library), bench/*.cpp (Google Benchmark).

# Precompiled headers. The test framework's headers cost about four seconds of compiler time in every test source,
# the standard library's most used ones about one second in every source: each target parses them once. (Qt's
# headers stay out: they define words such as "slots" as macros, which the generated proxies of a Qt target use as
# names.) CORVANA_PCH=OFF (an option of the top folder) builds without them, with ccache where it is installed.
set(CORVANA_PCH_STD <algorithm> <functional> <map> <memory> <mutex> <string> <vector>)

# cv_precompile(<target> [TESTS]): the standard library's headers, with TESTS the test framework's, precompiled for
# the target's C++ sources.
function(cv_precompile target)
  cmake_parse_arguments(A "TESTS" "" "" ${ARGN})
  if(NOT CORVANA_PCH)
    return()
  endif()
  set(headers ${CORVANA_PCH_STD})
  if(A_TESTS)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  list(TRANSFORM headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# cv_test_compile(<target>): how a test program's own sources are compiled. Their precompiled headers carry the test
# framework's, and they are optimised for debugging only (-Og): a test source is mostly the framework's expanded
# macros, which cost -O2 two thirds of its compile time, while the code under test comes optimised from its library.
# The folder of these helpers (the batch writer of test sources is here).
set(CORVANA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# cv_batch_test_sources(<target> <out> SOURCES ... [ALONE names...]): the sources of a test program with its *_test.cpp
# files compiled a batch at a time (CORVANA_TEST_BATCH files per compilation, cmake/UnityTests.cmake): each test
# source alone pays again for the framework's headers and the module's, which is most of its cost. Sources named in
# ALONE (file names) are compiled on their own, as are all with CORVANA_TEST_BATCH 1.
set(CORVANA_TEST_BATCH 16 CACHE STRING "test sources compiled together (1: each alone)")
function(cv_batch_test_sources target out)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE" ${ARGN})
  set(kept)
  set(batched)
  foreach(src ${A_SOURCES})
    get_filename_component(name ${src} NAME)
    if(CORVANA_TEST_BATCH GREATER 1 AND name MATCHES "_test\\.cpp$" AND NOT name IN_LIST A_ALONE)
      list(APPEND batched ${src})
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  list(SORT batched)
  list(LENGTH batched count)
  set(batch)
  set(done 0)
  set(number 0)
  foreach(src ${batched})
    list(APPEND batch ${src})
    math(EXPR done "${done} + 1")
    list(LENGTH batch size)
    if(size EQUAL CORVANA_TEST_BATCH OR done EQUAL count)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch${number}.cpp)
      string(REPLACE ";" "|" files "${batch}")
      add_custom_command(OUTPUT ${file}
                         COMMAND ${CMAKE_COMMAND} -DOUT=${file} -DFILES=${files} -P ${CORVANA_CMAKE_DIR}/UnityTests.cmake
                         DEPENDS ${batch} ${CORVANA_CMAKE_DIR}/UnityTests.cmake VERBATIM)
      list(APPEND kept ${file})
      set(batch)
      math(EXPR number "${number} + 1")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(cv_test_compile target)
  cv_precompile(${target} TESTS)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  # A batch includes its test sources, so a fixture in a source's anonymous namespace is one "from a header" to
  # the compiler; within one program that is what it was before.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # Its tests' other accounts reach the build wherever the checkout lies (TestSupport/ReachableTree.h).
  if(TARGET cv_testsupport_startup)
    target_link_libraries(${target} PRIVATE cv_testsupport_startup)
  endif()
endfunction()

# cv_source_dirs(<out>): src/ and the folders below it. A module's sources may be grouped in folders by the part
# of the module they belong to; they still include each other's headers by file name.
function(cv_source_dirs out)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/src/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry})
      list(APPEND dirs ${entry})
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# cv_hide_symbols(<target>): a shared library shows only what it marks for export (<Base/Export.h>): the
# declarations of its include/ headers and the entry points the platform looks up by name.
function(cv_hide_symbols target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# cv_library(<target> [STATIC] [OBJECTS] [ROOMS] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [SOURCES ...])
# Builds src/**/*.cpp (plus SOURCES) into a shared library named lib<target>.so.
# ROOMS: src/'s folders are rooms that reach each other only through include/<room>/ (their public faces): no
# folder of src/ is on the include path, so a room's private headers are found only by its own files.
# OBJECTS: the sources are compiled once into the object library <target>_objects, which the shared library is
# made of and which a test program may link to reach the module's internals. Only for a module that no other
# library links (one loaded by name at run time): a program that also loaded the shared library through another
# library would hold two copies of the module's state.
function(cv_library target)
  cmake_parse_arguments(A "STATIC;OBJECTS;ROOMS" "" "PUBLIC_DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  set(src_dirs)
  if(NOT A_ROOMS)
    cv_source_dirs(src_dirs)
  endif()
  if(A_STATIC)
    add_library(${target} STATIC ${srcs} ${A_SOURCES})
  elseif(A_OBJECTS)
    add_library(${target}_objects OBJECT ${srcs} ${A_SOURCES})
    set_target_properties(${target}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${src_dirs})
    target_link_libraries(${target}_objects PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    cv_hide_symbols(${target}_objects)
    cv_precompile(${target}_objects)
    add_library(${target} SHARED)
    target_link_libraries(${target} PUBLIC ${target}_objects)
    cv_hide_symbols(${target})
    return()
  else()
    add_library(${target} SHARED ${srcs} ${A_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${src_dirs})
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  cv_hide_symbols(${target})
  cv_precompile(${target})
endfunction()

# cv_tests(<target> LIBS ... [ROOMS] [SOURCES ...])
# One test program from tests/*_test.cpp; test cases are discovered when ctest runs.
# ROOMS: the module's src/ holds rooms (see cv_library): the tests name a room's headers by the room's folder.
function(cv_tests target)
  cmake_parse_arguments(A "ROOMS" "" "LIBS;SOURCES;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  cv_batch_test_sources(${target} srcs SOURCES ${srcs} ALONE ${A_ALONE})
  add_executable(${target} ${srcs} ${A_SOURCES})
  if(A_ROOMS)
    set(src_dirs ${CMAKE_CURRENT_SOURCE_DIR}/src)
  else()
    cv_source_dirs(src_dirs)
  endif()
  # Com's tests folder holds the shared COM contract checker (ComContract.h) that every module's tests may use.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${src_dirs}
                                               ${PROJECT_SOURCE_DIR}/Code/Platform/Com/tests)
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  cv_test_compile(${target})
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

# cv_depends_later(<target> <dependency>): <target> is built after <dependency>, a target that a folder read later
# defines, or that a build stopping at a lower layer (CORVANA_LAST_MODULE) leaves out; decided once every folder is read.
function(cv_depends_later target dependency)
  # A deferred call reads its arguments when it runs: the names are written into it now.
  cmake_language(EVAL CODE
                 "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL cv_depend_if_target ${target} ${dependency})")
endfunction()

function(cv_depend_if_target target dependency)
  if(TARGET ${dependency})
    add_dependencies(${target} ${dependency})
  endif()
endfunction()
