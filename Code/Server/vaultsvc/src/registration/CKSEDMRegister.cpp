#include "registration/CKSEDMRegister.h"

#include "contentindex/KsContentIndexSourceRegistration.h"
#include "edm/KsEdmErrorTable.h"
#include "registration/KsVaultSecurityDefaults.h"

#include <objsrv/KsomErrors.h>

#include <Com/BStr.h>

#include <new>

namespace edm {

const CLSID kEdmRegisterClassId = {0x87CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const char16_t kEdmRegisterProgId[] = u"KSEDMRegister";

namespace {

// The classes the section creates as hosts: the repository for the vault and its root context, the work list for
// user contexts and the work area for other contexts; the environment hosts the meta store.
constexpr char16_t kRepositoryClass[] = u"{87CB6C00-B4AD-11D0-A75C-002018345407}";
constexpr char16_t kWorkListClass[] = u"{87CB6C15-B4AD-11D0-A75C-002018345407}";
constexpr char16_t kWorkAreaClass[] = u"{87CB6C14-B4AD-11D0-A75C-002018345407}";
constexpr char16_t kEnvironmentClass[] = u"{87CB6C01-B4AD-11D0-A75C-002018345407}";

}  // namespace

CKSEDMRegister::CKSEDMRegister() {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSRegisterBehavior);
  InitTypeInfo(IID_IKSRegisterBehavior, static_cast<IKSRegisterBehavior*>(this));
}

HRESULT CKSEDMRegister::CreateObject(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) CKSEDMRegister();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();  // the creation reference: the caller's, if any, is the one QueryInterface added
  return hr;
}

void* CKSEDMRegister::GetInterface(REFIID iid) {
  if (iid == IID_IKSRegisterBehavior) return static_cast<IKSRegisterBehavior*>(this);
  return CKSBase::GetInterface(iid);
}

HRESULT CKSEDMRegister::RegisterSystemBehaviors(IDispatch* section) {
  return Error().Guard([&] {
    if (!section) return Error().Raise(E_INVALIDARG);
    HRESULT hr = Bind(section);
    if (FAILED(hr)) return hr;
    hr = Run();
    // Nothing of a failed run may stay: the section's transaction is revoked with everything it holds.
    if (FAILED(hr)) section_->Abort();
    security_.Reset();
    metaStore_.Reset();
    return hr;
  });
}

// One registration per object, on the object layer's own section.
HRESULT CKSEDMRegister::Bind(IDispatch* section) {
  if (section_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSInternalSection> internal;
  if (FAILED(section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)))) {
    return Error().Raise(E_UNEXPECTED);
  }
  return Attach(internal.Get());
}

HRESULT CKSEDMRegister::Attach(IKSInternalSection* section) {
  section_ = section;
  HRESULT hr = section_->get_MetaStore(&metaStore_);
  if (SUCCEEDED(hr) && !metaStore_) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  return Error().Ask(metaStore_.Get(), IID_IKSRoleBasedSecurityDefinition, &security_);
}

// The vault's defaults first, so that what the registration makes below the secured environment takes its
// descriptor from there, and again at the end for what took none.
HRESULT CKSEDMRegister::Run() {
  HRESULT hr = KsSecureVaultDefaults(Error(), section_.Get());
  if (SUCCEEDED(hr)) hr = WriteHostClasses();
  if (SUCCEEDED(hr)) hr = RegisterVaultRootPrivileges();
  if (SUCCEEDED(hr)) hr = InstallClasses();
  if (SUCCEEDED(hr)) hr = InstallDefaultObjects();
  if (SUCCEEDED(hr)) hr = RegisterPrivilegeList(kKsPrivilegeListOne, kKsPrivilegeListOneCount);
  if (SUCCEEDED(hr)) hr = RegisterPrivilegeList(kKsPrivilegeListTwo, kKsPrivilegeListTwoCount);
  if (SUCCEEDED(hr)) hr = RegisterDocumentTypePrivilegeSet();
  if (SUCCEEDED(hr)) hr = NameContentIndexSource();
  if (SUCCEEDED(hr)) hr = KsSecureVaultDefaults(Error(), section_.Get());
  return hr;
}

// The full-text index service reads this data store's objects from the vault server's document source.
HRESULT CKSEDMRegister::NameContentIndexSource() {
  BStr dataStore;
  HRESULT hr = section_->get_DataStoreName(&dataStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  hr = KsContentIndexSourceRegistration::Register(std::u16string(dataStore.View()));
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSEDMRegister::WriteHostClasses() {
  IKSInternalSection* s = section_.Get();
  HRESULT hr = s->put_HostProgID(BStr(kRepositoryClass));
  if (SUCCEEDED(hr)) hr = s->put_UserContextHostProgID(BStr(kWorkListClass));
  if (SUCCEEDED(hr)) hr = s->put_ContextHostProgID(BStr(kWorkAreaClass));
  if (SUCCEEDED(hr)) hr = s->put_RootContextHostProgID(BStr(kRepositoryClass));
  if (FAILED(hr)) return Error().TakeOver(hr, s);
  hr = metaStore_->put_HostProgID(BStr(kEnvironmentClass));
  return Error().TakeOverFailure(hr, metaStore_.Get());
}

}  // namespace edm
