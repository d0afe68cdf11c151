# The engine library under the names of the engine library table: the object layer loads "Quorvel.dll",
# "qs3.dll" or "qs5.dll" (embedded kind), "QuorvelSQL.dll", "qs3sql.dll" or "qs5sql.dll" (server kind) by name,
# and "QSSQLIO.dll" for the server account's password change; the platform loader maps each to the ".so" of the
# same name in the same folder. All are links to the one library: the data store's "DllName" tells the data server
# which kind a store is. The Oracle kind's names are not installed: loading them fails, as for an engine driver
# that is not installed.
target_link_libraries(cv_engine PRIVATE cv_files)
foreach(cv_engine_name Quorvel qs3 qs5 QuorvelSQL qs3sql qs5sql QSSQLIO)
  add_custom_command(TARGET cv_engine POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:cv_engine>
                             $<TARGET_FILE_DIR:cv_engine>/${cv_engine_name}.so
                     VERBATIM)
endforeach()

# The data server tests set up data store keys and class registrations in the registry.
if(TARGET cv_engine_tests)
  target_link_libraries(cv_engine_tests PRIVATE cv_registry cv_files)
endif()
