// The privileges the environment makes for a new configuration object, by kind: each privilege's key is qualified
// by the new object's internal name and the privilege is filed under the kind's category.
#pragma once

#include "KsSchemaTables.h"

#include <cstddef>

namespace edm {

struct KsPrivilegeList {
  const KsPrivilegeDescriptor* descriptors;
  size_t count;
  const char16_t* category;  // the category every privilege of the list is filed under
};

// A workflow definition's three privileges (reassign, reroute within, reroute within from a script).
extern const KsPrivilegeList kKsWorkflowDefPrivilegeList;
// A project definition's privilege to reroute within its project workflow.
extern const KsPrivilegeList kKsProjectDefinitionPrivilegeList;
// A folder type's privileges: running master-management imports in its folders, then its folders' own (shared
// workspace settings, creating folders of the type, cleaning the shared workspace, creating documents from scripts).
extern const KsPrivilegeList kKsFolderTypeMasterPrivilegeList;
extern const KsPrivilegeList kKsFolderTypePrivilegeList;
// A report's privilege to execute it.
extern const KsPrivilegeList kKsReportPrivilegeList;
// A navigation view's privilege to use it.
extern const KsPrivilegeList kKsNavigationViewPrivilegeList;
// A shared search query's privilege to execute it.
extern const KsPrivilegeList kKsGlobalSearchQueryPrivilegeList;

}  // namespace edm
