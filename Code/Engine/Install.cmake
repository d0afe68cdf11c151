# The engine library under the embedded engine names of the engine library table: the object layer loads
# "Quorvel.dll", "qs3.dll" or "qs5.dll" by name, and the platform loader maps each to the ".so" of the same
# name in the same folder. All three are links to the one library (one implementation under three names).
target_link_libraries(cv_engine PRIVATE cv_files)
foreach(cv_engine_name Quorvel qs3 qs5)
  add_custom_command(TARGET cv_engine POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:cv_engine>
                             $<TARGET_FILE_DIR:cv_engine>/${cv_engine_name}.so
                     VERBATIM)
endforeach()

# The data server tests set up data store keys and class registrations in the registry.
if(TARGET cv_engine_tests)
  target_link_libraries(cv_engine_tests PRIVATE cv_registry cv_files)
endif()
