# The node property pages: their sources come in with the module's glob of src/; they add the console's pickers
# (the computer picker of the browse buttons).
target_link_libraries(mgmtsnap_objects PRIVATE cv_kstoolsui)
if(TARGET mgmtsnap_tests)
  target_link_libraries(mgmtsnap_tests PRIVATE cv_kstoolsui)
endif()
if(TARGET mgmtsnap_tests)
  target_sources(mgmtsnap_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/PageTest.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/tests/ServiceManagerRun.cpp)
endif()
if(TARGET mgmtsnap_tests)
  target_sources(mgmtsnap_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/ScheduleServiceRun.cpp)
endif()
