#include "privileges/KsConfigurationChange.h"

#include "KsConfigurationListGuard.h"

#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>

namespace edm {

const char16_t kKsConfigurationChangePrivilege[] = u"_CONFIGURATION_CHANGE";

namespace {

HRESULT VaultRights(CKSEDMBase& object, LONG* rights) {
  *rights = 0;
  IKSInternalSection* section = object.GetSection();
  if (!section) return object.Error().Raise(E_UNEXPECTED);
  const HRESULT hr = section->GetVaultRights(rights);
  return FAILED(hr) ? object.Error().TakeOver(hr, section) : S_OK;
}

}  // namespace

HRESULT KsMayChangeConfiguration(CKSEDMBase& object, bool* may) {
  *may = false;
  LONG rights = 0;
  HRESULT hr = VaultRights(object, &rights);
  if (FAILED(hr)) return hr;
  if (rights & kKsVaultAdministrator) {
    *may = true;
    return S_OK;
  }
  ComPtr<IUnknown> metaStore;
  if (FAILED(hr = object.GetMetaStoreObject(&metaStore))) return hr;
  VARIANT_BOOL granted = VARIANT_FALSE;
  if (FAILED(hr = object.HasPrivilege(metaStore.Get(), kKsConfigurationChangePrivilege, 0, &granted))) return hr;
  *may = granted != VARIANT_FALSE && (rights & kKsConfigurationEditor);
  return S_OK;
}

HRESULT KsCheckConfigurationChange(CKSEDMBase& object) {
  bool may = false;
  HRESULT hr = KsMayChangeConfiguration(object, &may);
  if (FAILED(hr) || may) return hr;
  hr = object.Error().Raise(E_ACCESSDENIED);
  // The description names the right that is missing.
  object.Error().AppendDescription(kKsConfigurationChangePrivilege);
  object.Error().Publish();
  return hr;
}

HRESULT KsCheckConfigurationWrite(CKSEDMBase& object, HRESULT notBound) {
  if (!object.GetSection() || !object.PersistentObject()) return object.Error().Raise(notBound);
  return KsCheckConfigurationChange(object);
}

HRESULT KsCheckVaultAdministrator(CKSEDMBase& object) {
  LONG rights = 0;
  const HRESULT hr = VaultRights(object, &rights);
  if (FAILED(hr) || (rights & kKsVaultAdministrator)) return hr;
  return object.Error().Raise(E_ACCESSDENIED);
}

HRESULT KsGuardConfigurationList(CKSEDMBase& owner, IUnknown* list) {
  return KsConfigurationListGuard::Guard(owner, list);
}

}  // namespace edm
