// The objects the configuration's security data covers (IKSEDMEnvironment::SetSecurity, and the descriptors a
// vault starts with).
#pragma once

#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CKSError;

namespace edm {

// The meta store's persistent object (metaStoreObject, first) and every object linked below it, opened through
// section, each once: the defaults and the environment's own collections, which are reached over their own links
// as well, are left to those. Failures raised on error or taken over from the objects; *objects is cleared first.
HRESULT KsConfigurationObjects(CKSError& error, IKSInternalSection* section, IInternalKSObject2* metaStoreObject,
                               std::vector<ComPtr<IKSObject>>* objects);

}  // namespace edm
