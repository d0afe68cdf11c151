# User management: the users and groups of the vault server's user database. The sources and tests are found with
# the rest of the snap-in's; the user database's interfaces are what they add.
target_link_libraries(mgmtsnap_objects PRIVATE userdb_interfaces)
if(TARGET mgmtsnap_tests)
  target_link_libraries(mgmtsnap_tests PRIVATE userdb_interfaces)
endif()

# The user list against the user database's enumeration, with a vault server of 10,000 users: a program of its own
# (bench/users), beside the vault list's.
if(TARGET benchmark::benchmark)
  add_executable(mgmtsnap_users_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/users/UserListBench.cpp)
  target_link_libraries(mgmtsnap_users_bench PRIVATE cv_console cv_comrt cv_registry cv_resources cv_modules cv_ccl
                        cv_ksl cv_kstools cv_services Qt6::Widgets objsrv_interfaces userdb_interfaces
                        cv_testsupport benchmark::benchmark Threads::Threads)
  add_dependencies(mgmtsnap_users_bench mgmtsnap vaultsvc objsrv cv_engine userdb)
  target_include_directories(mgmtsnap_users_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_definitions(mgmtsnap_users_bench PRIVATE
                             MGMTSNAP_MODULE="$<TARGET_FILE:mgmtsnap>"
                             MGMTSNAP_VAULTSVC_PROGRAM="$<TARGET_FILE:vaultsvc>"
                             MGMTSNAP_OBJSRV_MODULE="$<TARGET_FILE:objsrv>"
                             MGMTSNAP_USERDB_MODULE="$<TARGET_FILE:userdb>"
                             MGMTSNAP_ENGINE_MODULE="$<TARGET_FILE_DIR:cv_engine>/qs5.so")
endif()
if(TARGET mgmtsnap_tests)
  target_sources(mgmtsnap_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/UserDatabaseTest.cpp)
endif()
# The pictures (tests/screens/UsersScreens.cpp, found with the other groups') reach the user database themselves.
if(TARGET mgmtsnap_screens)
  target_link_libraries(mgmtsnap_screens PRIVATE userdb_interfaces)
endif()
