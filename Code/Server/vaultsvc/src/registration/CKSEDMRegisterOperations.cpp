// The register object's operations for other parts of the server: class security of document types, folder types
// and work-area templates, and the grants of a schema upgrade.
#include "registration/CKSEDMRegister.h"

#include "edm/KsEdmStrings.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>

#include <Com/BStr.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

// The schema versions up to which an upgraded vault lacks grants.
constexpr LONG kLastVersionWithoutSharedGrants = 123;
constexpr LONG kFirstVersionWithWebAccessGrant = 140;

constexpr const char16_t* kSharedAndHybridKeys[] = {u"_GLOBALSEARCHQUERY_CREATE", u"_GLOBALSEARCHQUERY_DELETE",
                                                    u"_GLOBALSEARCHQUERY_EDIT",   u"_HYBRID_ATTACH",
                                                    u"_HYBRID_DETACH",            u"_HYBRID_DELETE"};
constexpr const char16_t* kWebAccessKeys[] = {u"_VAULT_USE_WEBACCESS"};

}  // namespace

HRESULT CKSEDMRegister::Create(CKSEDMRegister** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSEDMRegister();
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The section of object, unless the register object holds one already.
HRESULT CKSEDMRegister::Adopt(IUnknown* object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  if (section_) return S_OK;
  ComPtr<IKSObject> persistent;
  ComPtr<IPersistKSObject> persist;
  if (SUCCEEDED(object->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)))) {
    ComPtr<IUnknown> bound;
    HRESULT hr = Error().TakeOverFailure(persist->GetPersistentObject(&bound), persist.Get());
    if (SUCCEEDED(hr)) hr = Error().Ask(bound.Get(), IID_IKSObject, &persistent);
    if (FAILED(hr)) return hr;
  } else {
    HRESULT hr = Error().Ask(object, IID_IKSObject, &persistent);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSSection> section;
  HRESULT hr = persistent->GetSectionInterface(IID_IKSInternalSection, &section);
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
  return Attach(static_cast<IKSInternalSection*>(section.Get()));
}

HRESULT CKSEDMRegister::RegisterDocumentClassSecurity(IUnknown* object, IKSClass* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Adopt(object);
  return SUCCEEDED(hr) ? WriteClassSecurity(cls, kKsDocumentTypeClassSecurity) : hr;
}

HRESULT CKSEDMRegister::RegisterFolderClassSecurity(IUnknown* object, IKSClass* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Adopt(object);
  return SUCCEEDED(hr) ? WriteClassSecurity(cls, kKsFolderTypeClassSecurity) : hr;
}

HRESULT CKSEDMRegister::AddPropertySetToClass(IUnknown* object, UINT setNameId, IKSClass* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  const OLECHAR* name = KsEdmModelString(static_cast<int32_t>(setNameId));
  if (!name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Adopt(object);
  return SUCCEEDED(hr) ? AttachPropertySet(name, cls) : hr;
}

HRESULT CKSEDMRegister::RegisterWorkAreaClassSecurity(IUnknown* object, IKSClass* cls) {
  if (!cls) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Adopt(object);
  return SUCCEEDED(hr) ? WriteClassSecurity(cls, kKsWorkAreaTemplateClassSecurity) : hr;
}

HRESULT CKSEDMRegister::GrantPrivilegesToAllRoles(IUnknown* object, const char16_t* const* keys, size_t count) {
  if (!keys && count) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Adopt(object);
  if (FAILED(hr)) return hr;
  return ForEachRole([&](IKSTableViewCollection* privileges) {
    for (size_t i = 0; i < count; ++i) {
      if (!keys[i]) continue;
      ComPtr<IKSPrivilege> privilege;
      HRESULT found = security_->GetPrivilege(BStr(keys[i]), &privilege);
      if (SUCCEEDED(found) && !privilege) found = KSOM_E_PRIVILEGENOTFOUND;
      if (FAILED(found)) return Error().TakeOver(found, security_.Get());
      found = AddToRole(privileges, privilege.Get());
      if (FAILED(found)) return found;
    }
    return S_OK;
  });
}

HRESULT CKSEDMRegister::AddUpgradePrivileges(IUnknown* object, LONG storedVersion) {
  HRESULT hr = S_OK;
  if (storedVersion <= kLastVersionWithoutSharedGrants) {
    hr = GrantPrivilegesToAllRoles(object, kSharedAndHybridKeys, std::size(kSharedAndHybridKeys));
  }
  if (SUCCEEDED(hr) && storedVersion < kFirstVersionWithWebAccessGrant) {
    hr = GrantPrivilegesToAllRoles(object, kWebAccessKeys, std::size(kWebAccessKeys));
  }
  return hr;
}

}  // namespace edm
