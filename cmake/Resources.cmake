# Resources compiled into modules by Code/Tools/rc.py (string tables, message tables, version
# information, custom files). A module carries one resource directory, so all its scripts go to one call.

set(CV_RC_TOOL ${CMAKE_SOURCE_DIR}/Code/Tools/rc.py)

# _cv_rc_compile(<out-var> <name> <scripts...>): rule that turns the scripts into a generated C++ source.
function(_cv_rc_compile out_var name)
  set(scripts)
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND scripts ${abs})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python3_EXECUTABLE} ${CV_RC_TOOL} -I ${CMAKE_CURRENT_SOURCE_DIR} -o ${out}
            --depfile ${out}.d ${scripts}
    DEPENDS ${scripts} ${CV_RC_TOOL}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${name}"
    VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# cv_resources(<target> FILES a.rc [b.rc ...]): compiles the scripts into <target>'s resource directory.
# A program that carries resources exports the directory symbol so GetModuleHandleW(null) finds it.
function(cv_resources target)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  _cv_rc_compile(src ${target} ${A_FILES})
  target_sources(${target} PRIVATE ${src})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=CvResourceDirectory)
  endif()
endfunction()

# cv_language_library(<target> OUTPUT_NAME <file name without .so> RC <script>): a resource-only shared
# object (no code, no dependencies) named <OUTPUT_NAME>.so in the common output folder, loaded by name
# ("DEUKSOM.DLL" is DEUKSOM.so) or as data.
function(cv_language_library target)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "RC" ${ARGN})
  _cv_rc_compile(src ${target} ${A_RC})
  add_library(${target} SHARED ${src})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${A_OUTPUT_NAME})
  target_link_options(${target} PRIVATE -nostdlib)
endfunction()
