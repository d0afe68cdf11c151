#include "workflow/KsRenameWithPrivileges.h"

#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <string_view>

namespace edm {

namespace {

HRESULT RekeyPrivileges(CKSEDMBase& object, const char16_t* const* prefixes, size_t count, const OLECHAR* oldName,
                        const OLECHAR* newName) {
  CKSError& error = object.Error();
  ComPtr<IUnknown> metaStore;
  HRESULT hr = object.GetMetaStoreObject(&metaStore);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> store;
  hr = error.Ask(metaStore.Get(), IID_IKSObject, store.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  for (size_t i = 0; i < count; ++i) {
    BStr oldKey((std::u16string(prefixes[i]) + u"_" + oldName).c_str());
    BStr newKey((std::u16string(prefixes[i]) + u"_" + newName).c_str());
    if (!oldKey.Get() || !newKey.Get()) return error.Raise(E_OUTOFMEMORY);
    ComPtr<IKSObject> privilege;
    hr = store->FindChildByInternalName(kKsPrivilegesLink, oldKey.Get(), &privilege);
    if (hr == KSOM_E_OBJECTNOTFOUND) {
      error.ClearErrorInfo();  // a vault without that privilege has nothing to keep in step
      continue;
    }
    if (FAILED(hr)) return error.TakeOver(hr, store.Get());
    hr = privilege->PutInternalName(newKey.Get());
    if (FAILED(hr)) return error.TakeOver(hr, privilege.Get());
  }
  return S_OK;
}

}  // namespace

HRESULT KsRenameWithPrivileges(CKSEDMBase& object, REFGUID siblingsLink, HRESULT clash,
                               const char16_t* const* prefixes, size_t count, const OLECHAR* name) {
  IInternalKSObject2* self = object.PersistentObject();
  HRESULT hr = object.CheckNameUniqueUnvalidated(self, 1, &siblingsLink, name, clash);
  if (hr == clash) return object.Error().Raise(hr, 0, name);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = self->GetInternalName(&current);
  if (FAILED(hr)) return object.Error().TakeOver(hr, self);
  if (current.View() == std::u16string_view(name)) return S_OK;
  const std::u16string oldName(current.View());
  BStr newName(name);
  if (!newName.Get()) return object.Error().Raise(E_OUTOFMEMORY);
  hr = RekeyPrivileges(object, prefixes, count, oldName.c_str(), name);
  if (SUCCEEDED(hr)) {
    hr = self->PutInternalName(newName.Get());
    if (FAILED(hr)) object.Error().TakeOver(hr, self);
  }
  if (FAILED(hr)) object.GetSection()->Abort();
  return hr;
}

}  // namespace edm
