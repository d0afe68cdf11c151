// The project definitions a folder outside any project offers for new projects.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomTableView.h>

namespace edm {

// The project definitions offered for new projects below a folder outside any project, as a read-only table view
// with the definitions' columns, in caller's section: with topLevel only those that may start a project outside
// any other. folderTypes (an object-layer table view of folder types, or null) and anyType say what may be
// created below the folder: with a list, the definitions of the listed types, and with anyType the plain ones
// too; without a list, every definition with anyType, else those with a folder type. E_POINTER for a null out
// pointer; failures raised on caller's error object.
HRESULT KsQueryProjectDefinitions(CKSEDMBase& caller, bool topLevel, bool anyType, IUnknown* folderTypes,
                                  IKSTableViewROCollection** out);

}  // namespace edm
