# The vault file-system service's nodes: the service node, its filter, drive and share lists with their items and
# forms. The module's sources are gathered from src/ and its tests from tests/ (FileService*_test.cpp, compiled with
# the other test sources); listing the sources here keeps the group's files together (a source named twice in a
# target is built once).
target_sources(mgmtsnap_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CKSTKSFSNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSFilterList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSDrivesList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSDrive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSSharesList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CKSFSShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DefaultShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrivePage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditFilterPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileServiceWizards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterFields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportFilterList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NewFilterDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NodeConsoleItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharePageContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShareRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShareStarter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemporaryFilesPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemporaryLocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestFiltersDialog.cpp)
if(TARGET mgmtsnap_tests)
  # The drive and share tests map a drive letter of the test's state root to a folder.
  target_link_libraries(mgmtsnap_tests PRIVATE cv_directory)
endif()
