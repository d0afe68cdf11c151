// Vault-wide settings: properties of the vault's root object, by their full names ("__..."). Anyone who opened the
// vault reads them; writing one changes how the vault works for every user (credential checks, e-signatures,
// work areas, outside addresses), so it needs the vault's administration right: the right to change the root
// object's security descriptor (WRITE_DAC, or WRITE_OWNER), as the object layer's access check grants it to the
// section's caller on the root, or being one of the vault's administrators, whom a new vault's root names.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"
#include "privileges/KsConfigurationChange.h"
#include "KsModelIds.h"
#include "workpackage/KsSubWorkAreaRule.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>

namespace {

constexpr const OLECHAR kApwfEnabled[] = u"__APWF_ENABLED";
constexpr const OLECHAR kCheckCredentials[] = u"__CHECK_CREDENTIALS";
constexpr const OLECHAR kDisableWorkAreas[] = u"__DISABLE_WAWA";
constexpr const OLECHAR kMasterManagement[] = u"__MASTER_MANAGEMENT_ENABLED";
constexpr const OLECHAR kESignTransitions[] = u"__ESIGN_TRANSITIONS";
constexpr const OLECHAR kExplorerRepository[] = u"__ASSOCIATED_EXPLORER_REPOS_NAME";
constexpr const OLECHAR kSolluxMaster[] = u"__SOLLUX_ADDRESS_FOR_MASTER_MANAGEMENT";
constexpr const OLECHAR kSolluxPublisher[] = u"__SOLLUX_ADDRESS_FOR_PUBLISHER";
constexpr const OLECHAR kLocationId[] = u"__VAULT_LOCATION_ID";
constexpr const OLECHAR kLocationName[] = u"__VAULT_LOCATION_NAME";
constexpr const OLECHAR kVirtualDirectory[] = u"__VAULT_VIRTUAL_DIRECTORY";

}  // namespace

HRESULT CKSDocumentRepository::GetRootObject(IKSExtendedObject** root) {
  *root = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  HRESULT hr = Section()->get_RootObject(&object);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  return Error().Ask(object.Get(), IID_IKSExtendedObject, root);
}

HRESULT CKSDocumentRepository::RequireAdministration() {
  ComPtr<IKSExtendedObject> root;
  HRESULT hr = GetRootObject(&root);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(root.Get(), IID_IKSObjectSecurity, &security))) return hr;
  LONG mask = 0;
  if (FAILED(hr = security->GetObjectAccessMask(&mask))) return Error().TakeOver(hr, security.Get());
  if (static_cast<DWORD>(mask) & (kKsRightWriteDac | kKsRightWriteOwner)) return S_OK;
  return edm::KsCheckVaultAdministrator(*this);
}

HRESULT CKSDocumentRepository::ReadVaultSetting(const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSExtendedObject> root;
  HRESULT hr = GetRootObject(&root);
  if (FAILED(hr)) return hr;
  BStr path(name);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = root->GetAttribute(path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, root.Get()) : S_OK;
}

HRESULT CKSDocumentRepository::WriteVaultSetting(const OLECHAR* name, const VARIANT& value) {
  ComPtr<IKSExtendedObject> root;
  HRESULT hr = GetRootObject(&root);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = RequireAdministration())) return hr;
  BStr path(name);
  if (!path.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = root->SetAttribute(1, 0, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, root.Get()) : S_OK;
}

HRESULT CKSDocumentRepository::GetVaultSettingBool(const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!name) return Error().Raise(E_INVALIDARG);
  VariantValue read;
  HRESULT hr = ReadVaultSetting(name, read.Ptr());
  if (FAILED(hr)) return hr;
  if (read.Get().vt == VT_NULL || read.Get().vt == VT_EMPTY) return S_OK;
  if (read.Get().vt != VT_BOOL) return Error().Raise(E_UNEXPECTED);
  *value = read.Get().boolVal;
  return S_OK;
}

HRESULT CKSDocumentRepository::GetVaultSettingString(const OLECHAR* name, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  if (!name) return Error().Raise(E_INVALIDARG);
  VariantValue read;
  HRESULT hr = ReadVaultSetting(name, read.Ptr());
  if (FAILED(hr)) return hr;
  const VARIANT& v = read.Get();
  if (v.vt != VT_NULL && v.vt != VT_EMPTY && v.vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  const OLECHAR* text = v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : u"";
  *value = SysAllocStringLen(text, v.vt == VT_BSTR ? SysStringLen(v.bstrVal) : 0);
  return *value ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentRepository::PutVaultSettingBool(const OLECHAR* name, VARIANT_BOOL value) {
  if (!name) return Error().Raise(E_INVALIDARG);
  VARIANT written;
  VariantInit(&written);
  written.vt = VT_BOOL;
  written.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return WriteVaultSetting(name, written);
}

HRESULT CKSDocumentRepository::PutVaultSettingString(const OLECHAR* name, BSTR value) {
  if (!name) return Error().Raise(E_INVALIDARG);
  VariantValue written(value ? VariantValue(static_cast<const OLECHAR*>(value)) : VariantValue());
  if (!value) written.Ptr()->vt = VT_NULL;
  if (value && written.Get().vt != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return WriteVaultSetting(name, written.Get());
}

#define KS_BOOL_SETTING(Property, Setting)                                                               \
  HRESULT CKSDocumentRepository::get_##Property(VARIANT_BOOL* on) { return GetVaultSettingBool(Setting, on); } \
  HRESULT CKSDocumentRepository::put_##Property(VARIANT_BOOL on) { return PutVaultSettingBool(Setting, on); }
#define KS_TEXT_SETTING(Property, Setting)                                                               \
  HRESULT CKSDocumentRepository::get_##Property(BSTR* text) { return GetVaultSettingString(Setting, text); } \
  HRESULT CKSDocumentRepository::put_##Property(BSTR text) { return PutVaultSettingString(Setting, text); }

KS_BOOL_SETTING(APWFEnabled, kApwfEnabled)
KS_BOOL_SETTING(CheckCredentials, kCheckCredentials)
KS_BOOL_SETTING(DisableWorkAreas, kDisableWorkAreas)
KS_BOOL_SETTING(MasterManagementEnabled, kMasterManagement)
KS_BOOL_SETTING(UseESignOnTransitions, kESignTransitions)
KS_TEXT_SETTING(AssociatedExplorerRepositoryName, kExplorerRepository)
KS_TEXT_SETTING(SolluxAddressForMasterManagement, kSolluxMaster)
KS_TEXT_SETTING(SolluxAddressForPublisher, kSolluxPublisher)
KS_TEXT_SETTING(WebAccessLocationID, kLocationId)
KS_TEXT_SETTING(WebAccessLocationName, kLocationName)
KS_TEXT_SETTING(WebAccessVirtualDirectory, kVirtualDirectory)

HRESULT CKSDocumentRepository::get_RequireChangeThroughSubWP(VARIANT_BOOL* required) {
  if (!required) return Error().Raise(E_POINTER);
  *required = VARIANT_FALSE;
  HRESULT hr = NeedSection();
  return FAILED(hr) ? hr : edm::KsGetVaultSubWorkAreaSwitch(Error(), Module(), Section(), required);
}

HRESULT CKSDocumentRepository::put_RequireChangeThroughSubWP(VARIANT_BOOL required) {
  HRESULT hr = NeedSection();
  if (SUCCEEDED(hr)) hr = RequireAdministration();
  return FAILED(hr) ? hr : edm::KsPutVaultSubWorkAreaSwitch(Error(), Module(), Section(), required);
}
