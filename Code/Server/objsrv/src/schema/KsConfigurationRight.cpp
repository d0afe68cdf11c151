#include "KsConfigurationRight.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kConfigurationChange[] = u"_CONFIGURATION_CHANGE";

// The vault's root context: the root object's built-in context, where the vault's roles are assigned.
HRESULT RootContextObject(CKSError& error, IKSInternalSection* section, ComPtr<IInternalKSObject2>& context) {
  ComPtr<IKSObject> root;
  HRESULT hr = section->get_RootObject(&root);
  if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSObject> found;
  hr = root->GetUniqueChild(kKsSubContextLink, &found);
  if (SUCCEEDED(hr) && !found) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, root.Get());
  return error.Ask(found.Get(), IID_IInternalKSObject2, context.ReleaseAndGetAddressOf());
}

}  // namespace

HRESULT KsCheckConfigurationRight(CKSError& error, IKSInternalSection* section) {
  if (!section) return error.Raise(E_UNEXPECTED);
  LONG rights = 0;
  HRESULT hr = section->GetVaultRights(&rights);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  if (rights & kKsVaultAdministrator) return S_OK;
  ComPtr<IInternalKSObject2> context;
  if (FAILED(hr = RootContextObject(error, section, context))) return hr;
  BStr privilege(kConfigurationChange);
  VariantValue noContext;
  noContext.Ptr()->vt = VT_NULL;
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = context->CheckPrivilegeInContext(privilege, nullptr, nullptr, noContext.Get(), 0, &granted);
  if (FAILED(hr)) return error.TakeOver(hr, context.Get());
  return granted != VARIANT_FALSE && (rights & kKsConfigurationEditor) ? S_OK : error.Raise(E_ACCESSDENIED);
}
