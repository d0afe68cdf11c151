# The wizards: the maintenance wizard with its scheduled console-program tasks. Their sources are found with the
# module's others; this file adds what they use beyond the module: the scheduler's interfaces, the file calls and
# this computer's name, the vault repository a new vault is first opened through, and the console's pickers.
target_link_libraries(mgmtsnap_objects PRIVATE cv_sched_interfaces cv_files cv_security vaultsvc_interfaces cv_kstoolsui)

if(TARGET mgmtsnap_tests)
  # The scheduling tests register the platform's scheduler on the test's state root and let its "Schedule" service
  # run the console programs, which the tasks find beside the snap-in's module.
  target_link_libraries(mgmtsnap_tests PRIVATE cv_sched cv_sched_interfaces cv_files OpenSSL::Crypto)
  add_dependencies(mgmtsnap_tests cv_sched cvschedsvc savetool journaltool shelvetool)
  # The archive wizard's test registers the tools library's module, which holds the archiving class, as an
  # installation does.
  target_compile_definitions(mgmtsnap_tests PRIVATE MGMTSNAP_KSTOOLS_MODULE="$<TARGET_FILE:cv_kstools>")
  target_compile_definitions(mgmtsnap_tests PRIVATE MGMTSNAP_SCHED_MODULE="$<TARGET_FILE:cv_sched>"
                                                    MGMTSNAP_SCHEDULE_SERVICE="$<TARGET_FILE:cvschedsvc>")
endif()

# The wizards' pictures include the wizards' headers, which name the scheduler's interfaces.
if(TARGET mgmtsnap_screens)
  target_link_libraries(mgmtsnap_screens PRIVATE cv_sched_interfaces)
endif()

# The recorder through which the wizards' and the file-system service's tests answer the snap-in's message boxes.
if(TARGET mgmtsnap_tests)
  target_sources(mgmtsnap_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/AnsweredMessageBoxes.cpp)
endif()
