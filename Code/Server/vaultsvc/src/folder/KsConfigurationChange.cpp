#include "KsConfigurationChange.h"

#include "CKSEDMBase.h"

#include <Com/ComPtr.h>

namespace edm {

const char16_t kKsConfigurationChangePrivilege[] = u"_CONFIGURATION_CHANGE";

HRESULT KsCheckConfigurationChange(CKSEDMBase& object) {
  ComPtr<IUnknown> metaStore;
  HRESULT hr = object.GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  return object.CheckPrivilegeOn(metaStore.Get(), kKsConfigurationChangePrivilege, 0, E_ACCESSDENIED);
}

}  // namespace edm
