// Group and bit are numbered as in the registration's lists (group index, bit index).
#include "edm/KsConfigurationPrivileges.h"

#include <iterator>

namespace edm {

namespace {

constexpr const char16_t* kWorkflowDefinitions = u"Workflow Definitions";
constexpr const char16_t* kProjectWorkflowDefinitions = u"Project Workflow Definitions";
constexpr const char16_t* kMasterManagementDefinitions = u"Master Management Definitions";
constexpr const char16_t* kFolder = u"Folder";
constexpr const char16_t* kReport = u"Report";
constexpr const char16_t* kNavigationView = u"Navigation View";
constexpr const char16_t* kSharedDynamicCollection = u"Shared Dynamic Collection";

const KsPrivilegeDescriptor kWorkflowDefPrivileges[] = {
    {kWorkflowDefinitions, u"Reassign", u"_CONFIGURABLE_WORKFLOW_REASSIGN", 0, 8, 0, 0},
    {kWorkflowDefinitions, u"Reroute Within Workflow", u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN", 0, 8, 1, 0},
    {kWorkflowDefinitions, u"Reroute Within Workflow from Script",
     u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT", 0, 8, 2, 0},
};
const KsPrivilegeDescriptor kProjectDefinitionPrivileges[] = {
    {kProjectWorkflowDefinitions, u"Reroute Within Project Workflow", u"_PROJECT_WORKFLOW_REROUTE_WITHIN", 0, 10, 0,
     0},
};
// Granted to every role: a new folder type must not lock everyone out of its folders until roles are edited.
const KsPrivilegeDescriptor kFolderTypeMasterPrivileges[] = {
    {kMasterManagementDefinitions, u"Master Management Import Run", u"_MASTERMANAGEMENT_IMPORT_RUN", 0, 12, 16, 1},
};
const KsPrivilegeDescriptor kFolderTypePrivileges[] = {
    {kFolder, u"Edit Shared Workspace Settings", u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS", 0, 2, 17, 1},
    {kFolder, u"Create Folder of this Type", u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE", 0, 2, 18, 1},
    {kFolder, u"Delete Released Files from Shared Workspace", u"_FOLDER_CLEAN_SHAREDFOLDER", 0, 2, 24, 1},
    {kFolder, u"Create Document from Script", u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT", 0, 2, 19, 1},
};
const KsPrivilegeDescriptor kReportPrivileges[] = {
    {kReport, u"Build Report", u"PRIVILEGE_REPORT_EXECUTE", 0, 7, 0, 0},
};
const KsPrivilegeDescriptor kNavigationViewPrivileges[] = {
    {kNavigationView, u"Use Navigation View", u"PRIVILEGE_NAVIGATIONVIEW_USE", 0, 9, 0, 0},
};
const KsPrivilegeDescriptor kGlobalSearchQueryPrivileges[] = {
    {kSharedDynamicCollection, u"Execute Query", u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE", 0, 4, 3, 0},
};

}  // namespace

const KsPrivilegeList kKsWorkflowDefPrivilegeList{kWorkflowDefPrivileges, std::size(kWorkflowDefPrivileges),
                                                  kWorkflowDefinitions};
const KsPrivilegeList kKsProjectDefinitionPrivilegeList{
    kProjectDefinitionPrivileges, std::size(kProjectDefinitionPrivileges), kProjectWorkflowDefinitions};
const KsPrivilegeList kKsFolderTypeMasterPrivilegeList{
    kFolderTypeMasterPrivileges, std::size(kFolderTypeMasterPrivileges), kMasterManagementDefinitions};
const KsPrivilegeList kKsFolderTypePrivilegeList{kFolderTypePrivileges, std::size(kFolderTypePrivileges), kFolder};
const KsPrivilegeList kKsReportPrivilegeList{kReportPrivileges, std::size(kReportPrivileges), kReport};
const KsPrivilegeList kKsNavigationViewPrivilegeList{kNavigationViewPrivileges, std::size(kNavigationViewPrivileges),
                                                     kNavigationView};
const KsPrivilegeList kKsGlobalSearchQueryPrivilegeList{
    kGlobalSearchQueryPrivileges, std::size(kGlobalSearchQueryPrivileges), kSharedDynamicCollection};

}  // namespace edm
