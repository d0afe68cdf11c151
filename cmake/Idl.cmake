# Interface compiler (Code/Tools/idlc.py, Python 3 standard library only).
#
# cv_idl(<target> PREFIX <Area> FILES idl/X.idl ...)
#   For each IDL file generates, under ${CMAKE_CURRENT_BINARY_DIR}/generated:
#     <Area>/X.h         C++ abstract classes in slot order, IID_/CLSID_/LIBID_ constants, enums, structs,
#                        typedefs, constants, cpp_quote text and CvInterfaceTraits specialisations
#                        (CvIidOf<IFoo>() from <Com/InterfaceTraits.h>). Include it as <Area/X.h>.
#     <Area>/X_NotImpl.h one class IFooNotImpl per interface answering every operation (IUnknown's excepted)
#                        with E_NOTIMPL, for fakes and partial implementations that serve a few operations.
#     X_Proxy.cpp        the cross-apartment proxies of the file's non-local interfaces, registered by IID in
#                        the process-wide table of <Com/ProxyAbi.h> that the COM runtime uses.
#     X_Wire.cpp         the wire proxies and stubs of the same interfaces (calls between processes), registered
#                        by IID in the process-wide table of <Com/WireAbi.h> that the remote-call layer uses.
#     X_TypeLib.cpp      for each `library` block: the type-library table (CvTypeLibTable, <Com/TypeInfo.h>)
#                        and one invoker per method, so ITypeInfo::Invoke calls the vtable method directly.
#   and adds both to <target>, with the generated folder as a PUBLIC include directory.
#
#   Each library block Name exports
#       extern "C" const CvTypeLibTable* CvTypeLib_<Name>();
#   from the module it is compiled into (default visibility), so a runtime can find a module's type library
#   with dlsym(handle, "CvTypeLib_<Name>") and wrap it with CvCreateTypeLibFromTable().
#
#   Imports: `import "Y.idl";` is looked up next to the importing file, then in every folder an earlier
#   cv_idl() call compiled (in CMake order), so later modules can import Com's idl/StdAutomation.idl.
#
# IDL subset: import, cpp_quote, const, typedef enum/struct/union/alias, interface (object, uuid, local, dual,
# oleautomation, pointer_default, async_uuid, helpstring), methods and parameters with id, propget, propput,
# propputref, in, out, retval, optional, defaultvalue, unique, size_is, length_is, iid_is, library (uuid, version,
# helpstring) with coclass ([default], [source]) and member references, importlib (ignored).

set(CV_IDLC ${CMAKE_CURRENT_LIST_DIR}/../Code/Tools/idlc.py)
# The interpreter itself rather than a version-manager shim in front of it: each start of a shim costs a second.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
                OUTPUT_VARIABLE CV_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE cv_python_status)
if(NOT cv_python_status EQUAL 0 OR NOT CV_PYTHON)
  set(CV_PYTHON ${Python3_EXECUTABLE})
endif()
file(GLOB CV_IDLC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Code/Tools/idl/*.py)

function(cv_idl target)
  cmake_parse_arguments(A "" "PREFIX" "FILES" ${ARGN})
  if(NOT A_PREFIX)
    message(FATAL_ERROR "cv_idl(${target}): PREFIX is required")
  endif()
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  get_property(known GLOBAL PROPERTY CV_IDL_IMPORTS)
  set(import_args)
  foreach(entry IN LISTS known)
    list(APPEND import_args --import ${entry})
  endforeach()
  set(dirs)
  foreach(f IN LISTS A_FILES)
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(stem ${f} NAME_WE)
    get_filename_component(dir ${abs} DIRECTORY)
    set(hdr ${gen}/${A_PREFIX}/${stem}.h)
    set(cpp ${gen}/${stem}_TypeLib.cpp)
    set(proxy ${gen}/${stem}_Proxy.cpp)
    set(stubs ${gen}/${A_PREFIX}/${stem}_NotImpl.h)
    set(wire ${gen}/${stem}_Wire.cpp)
    add_custom_command(
      OUTPUT ${hdr} ${cpp} ${proxy} ${wire} ${stubs}
      COMMAND ${CV_PYTHON} ${CV_IDLC} ${abs} --prefix ${A_PREFIX} ${import_args}
              --header ${hdr} --typeinfo ${cpp} --proxy ${proxy} --wire ${wire} --stubs ${stubs} --depfile ${gen}/${stem}.d
      DEPENDS ${abs} ${CV_IDLC} ${CV_IDLC_SOURCES}
      DEPFILE ${gen}/${stem}.d
      COMMENT "Compiling interfaces ${f}"
      VERBATIM)
    target_sources(${target} PRIVATE ${hdr} ${cpp} ${proxy} ${wire} ${stubs})
    # The generated proxies, stubs and tables are large and straight-line: -O1 builds them in half the time of -O2,
    # and what a call through them costs is the crossing of the apartment or process, not their own code.
    set_source_files_properties(${cpp} ${proxy} ${wire} PROPERTIES COMPILE_OPTIONS $<$<CONFIG:Release>:-O1>)
    list(APPEND dirs ${dir})
  endforeach()
  target_include_directories(${target} PUBLIC ${gen})
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    set_property(GLOBAL APPEND PROPERTY CV_IDL_IMPORTS "${d}=${A_PREFIX}")
  endforeach()
endfunction()
