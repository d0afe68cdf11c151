// The privileges of a work-area template that carry its internal name in their keys ("<descriptor key>_<name>"):
// the six work-area privileges the environment makes with a new template (the edit privilege among them).
#pragma once

#include "edm/CKSEDMBase.h"
#include "edm/KsConfigurationPrivileges.h"
#include "edm/KsSchemaTables.h"

#include <cstddef>

namespace edm {

extern const KsPrivilegeDescriptor kKsWorkAreaTemplatePrivileges[];
extern const size_t kKsWorkAreaTemplatePrivilegeCount;
// The edit privilege alone (the last of the six).
extern const KsPrivilegeDescriptor& kKsWorkAreaEditPrivilege;
// The six as the environment's list for a new template.
extern const KsPrivilegeList kKsWorkPackageTemplatePrivilegeList;

// Makes (or finds) the edit privilege of the work-area template templateObject in section and makes it the
// "_CAN_EDIT" privilege of the template's class; failures go to wrapper's error.
HRESULT KsCreateWorkAreaEditPrivilege(CKSEDMBase& wrapper, IUnknown* section, IUnknown* templateObject);

}  // namespace edm
