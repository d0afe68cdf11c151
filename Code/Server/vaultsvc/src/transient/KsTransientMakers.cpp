#include "transient/KsTransientMakers.h"

#include "CNonPersistFolderSearchQuery.h"
#include "CNonPersistSearchQuery.h"

namespace edm {

HRESULT KsCreateTransientSearchQuery(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out) {
  return CNonPersistSearchQuery::CreateInstanceDirect(error, section, module, out);
}

HRESULT KsCreateTransientFolderSearchQuery(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out) {
  return CNonPersistFolderSearchQuery::CreateInstanceDirect(error, section, module, out);
}

}  // namespace edm
