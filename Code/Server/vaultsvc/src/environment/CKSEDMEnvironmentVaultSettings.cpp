// The environment's own settings and the vault-wide ones kept on its object, the document-type security switch,
// the privileges of a role, and the security of the whole configuration.
//
// Reading is open to every caller of the vault; every change needs the configuration right (the object layer asks
// for none when these values are written).
#include "environment/CKSEDMEnvironment.h"
#include "environment/KsConfigurationObjects.h"

#include "privileges/KsConfigurationChange.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "edm/KsObjectSecurityFaces.h"
#include "KsModelIds.h"
#include "edm/KsNowAsDate.h"
#include "edm/KsPersistentObjects.h"
#include "KsPropertyNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsedmRepository.h>

#include <algorithm>
#include <string>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kEnvironmentSet[] = u"KSEnvironmentPropertySet";
constexpr OLECHAR kLastChanged[] = u"_PET2_LOCAL_LASTCHANGED";
constexpr OLECHAR kInProgress[] = u"_PET2_LOCAL_INPROGRESS";
constexpr const OLECHAR* kStatusDescriptions[] = {
    u"_PET2_LOCAL_STATUSDESC_REGULAR", u"_PET2_LOCAL_STATUSDESC_CHECKEDOUTFROM",
    u"_PET2_LOCAL_STATUSDESC_CHECKEDOUTTO", u"_PET2_LOCAL_STATUSDESC_SHADOW"};
constexpr OLECHAR kUseTypeSecurity[] = u"_USE_DOCUMENTTYPE_SECURITY";
constexpr OLECHAR kEnableRenditions[] = u"_ENABLERENDITIONS";
constexpr OLECHAR kEnableSelectNextPC[] = u"_ENABLESELECTNEXTPC";
constexpr OLECHAR kDefaultPublishingJob[] = u"_DEFAULTPUBLISHINGJOB";

// SetRolePrivileges' options: every privilege of the role goes first; keys that name no privilege are passed over.
constexpr LONG kReplaceAll = 1;
constexpr LONG kSkipUnknown = 2;

// Older spellings of the rendition privileges' keys and the catalogue's spelling that replaces each, tried in order.
struct LegacyForm {
  std::u16string_view old;
  const OLECHAR* current;
};
constexpr LegacyForm kLegacyForms[] = {
    {u"_DOCUMENT_VIEW_RENDITION", u"_DOCUMENT_VIEWRENDITION"},
    {u"_DOCUMENT_EDIT_RENDITION_REDLINES", u"_DOCUMENT_EDITRENDITION_REDLINES"},
    {u"_DOCUMENT_EDIT_RENDITION_PROPERTIES", u"_DOCUMENT_EDITRENDITION_PROPERTIES"},
};

// The catalogue's spelling of a key in a legacy form, or false.
bool CatalogueForm(std::u16string_view key, std::u16string* current) {
  for (const LegacyForm& form : kLegacyForms) {
    if (key.size() >= form.old.size() && CvICompare(key.substr(0, form.old.size()), form.old) == 0) {
      *current = std::u16string(form.current) + std::u16string(key.substr(form.old.size()));
      return true;
    }
  }
  return false;
}

// The BSTR array of a key list (VT_EMPTY: none) or false for any other argument.
bool KeyList(const VARIANT& list, SAFEARRAY** keys) {
  *keys = nullptr;
  if (list.vt == VT_EMPTY) return true;
  if ((list.vt & ~VT_BYREF) != (VT_ARRAY | VT_BSTR)) return false;
  *keys = (list.vt & VT_BYREF) ? (list.pparray ? *list.pparray : nullptr) : list.parray;
  return *keys != nullptr;
}

// The keys of a BSTR array, in order.
HRESULT KeysOf(CKSError& error, SAFEARRAY* keys, std::vector<BStr>* out) {
  if (!keys) return S_OK;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(keys) != 1 || FAILED(SafeArrayGetLBound(keys, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(keys, 1, &upper))) {
    return error.Raise(E_INVALIDARG);
  }
  for (LONG i = lower; i <= upper; ++i) {
    BSTR key = nullptr;
    const HRESULT hr = SafeArrayGetElement(keys, &i, &key);
    if (FAILED(hr)) return error.Raise(hr);
    BStr held;
    held.Attach(key);
    out->push_back(std::move(held));
  }
  return S_OK;
}

}  // namespace

// ---- Values of the environment's object

HRESULT CKSEDMEnvironment::ReadOwnValue(const OLECHAR* name, bool inSet, VARIANT* value) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  BStr path;
  if (inSet) {
    if (FAILED(hr = KsPropertyPathOfText(Error(), kEnvironmentSet, name, &path, nullptr, nullptr))) return hr;
  } else {
    path = BStr(name);
  }
  hr = own->GetAttribute(path.Get(), value);
  if (FAILED(hr)) return Error().TakeOver(hr, own);
  if (value->vt == VT_EMPTY) value->vt = VT_NULL;
  return S_OK;
}

HRESULT CKSEDMEnvironment::WriteOwnValue(const OLECHAR* name, bool inSet, const VARIANT& value) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  if (FAILED(hr = NeedConfigurationRight())) return hr;
  BStr path;
  if (inSet) {
    if (FAILED(hr = KsPropertyPathOfText(Error(), kEnvironmentSet, name, &path, nullptr, nullptr))) return hr;
  } else {
    path = BStr(name);
  }
  return Error().TakeOverFailure(own->SetAttribute(1, 0, path.Get(), value), own);
}

HRESULT CKSEDMEnvironment::ReadOwnFlag(const OLECHAR* name, bool inSet, bool strict, VARIANT_BOOL* flag) {
  if (!flag) return Error().Raise(E_POINTER);
  *flag = VARIANT_FALSE;
  VariantValue value;
  HRESULT hr = ReadOwnValue(name, inSet, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_BOOL) {
    *flag = value.Get().boolVal != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (strict && value.Type() != VT_NULL) {
    return Error().Raise(E_UNEXPECTED);
  }
  return S_OK;
}

HRESULT CKSEDMEnvironment::get_LastChanged(DATE* changed) {
  if (!changed) return Error().Raise(E_POINTER);
  *changed = 0;
  VariantValue value;
  HRESULT hr = ReadOwnValue(kLastChanged, true, value.Ptr());
  if (FAILED(hr) || value.Type() == VT_NULL) return hr;
  if (value.Type() != VT_DATE) return Error().Raise(E_UNEXPECTED);
  *changed = value.Get().date;
  return S_OK;
}
HRESULT CKSEDMEnvironment::get_LastChangedDate(DATE* changed) { return get_LastChanged(changed); }

// The stamp comes from the model's one clock, whose values strictly increase even within one tick of the system
// clock.
HRESULT CKSEDMEnvironment::UpdateLastChanged() {
  VARIANT now;
  VariantInit(&now);
  now.vt = VT_DATE;
  now.date = KsNowAsDate();
  return WriteOwnValue(kLastChanged, true, now);
}

HRESULT CKSEDMEnvironment::get_InProgress(VARIANT_BOOL* inProgress) {
  if (!inProgress) return Error().Raise(E_INVALIDARG);
  return ReadOwnFlag(kInProgress, true, true, inProgress);
}
HRESULT CKSEDMEnvironment::put_InProgress(VARIANT_BOOL inProgress) {
  return WriteOwnValue(kInProgress, true, VariantValue(inProgress != VARIANT_FALSE).Get());
}

HRESULT CKSEDMEnvironment::get_StatusDescription(LONG kind, BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (kind < 1 || kind > 4) return Error().Raise(E_INVALIDARG);
  VariantValue value;
  if (FAILED(hr = ReadOwnValue(kStatusDescriptions[kind - 1], true, value.Ptr()))) return hr;
  if (value.Type() == VT_BSTR) {
    *text = SysAllocStringLen(value.Get().bstrVal, SysStringLen(value.Get().bstrVal));
  } else if (value.Type() == VT_NULL) {
    *text = SysAllocString(u"");
  } else {
    return Error().Raise(E_UNEXPECTED);
  }
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}
HRESULT CKSEDMEnvironment::put_StatusDescription(LONG kind, BSTR text) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (kind < 1 || kind > 4) return Error().Raise(E_INVALIDARG);
  return WriteOwnValue(kStatusDescriptions[kind - 1], true, VariantValue(text ? text : u"").Get());
}

HRESULT CKSEDMEnvironment::get_EnableRenditions(VARIANT_BOOL* enable) {
  return ReadOwnFlag(kEnableRenditions, false, false, enable);
}
HRESULT CKSEDMEnvironment::put_EnableRenditions(VARIANT_BOOL enable) {
  return WriteOwnValue(kEnableRenditions, false, VariantValue(enable != VARIANT_FALSE).Get());
}
HRESULT CKSEDMEnvironment::get_EnableSelectNextPC(VARIANT_BOOL* enable) {
  return ReadOwnFlag(kEnableSelectNextPC, false, false, enable);
}
HRESULT CKSEDMEnvironment::put_EnableSelectNextPC(VARIANT_BOOL enable) {
  return WriteOwnValue(kEnableSelectNextPC, false, VariantValue(enable != VARIANT_FALSE).Get());
}

HRESULT CKSEDMEnvironment::get_DefaultPublishingJob(BSTR* job) {
  if (!job) return Error().Raise(E_POINTER);
  *job = nullptr;
  VariantValue value;
  HRESULT hr = ReadOwnValue(kDefaultPublishingJob, false, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_BSTR) {
    *job = SysAllocStringLen(value.Get().bstrVal, SysStringLen(value.Get().bstrVal));
  } else if (value.Type() == VT_NULL) {
    *job = SysAllocString(u"");
  } else {
    return Error().Raise(E_UNEXPECTED);
  }
  return *job ? S_OK : Error().Raise(E_OUTOFMEMORY);
}
HRESULT CKSEDMEnvironment::put_DefaultPublishingJob(BSTR job) {
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  return WriteOwnValue(kDefaultPublishingJob, false, job ? VariantValue(job).Get() : none);
}

// ---- Document-type security

HRESULT CKSEDMEnvironment::get_UseDocumentTypeSecurity(VARIANT_BOOL* use) {
  return ReadOwnFlag(kUseTypeSecurity, false, true, use);
}

// The first write of the switch (on or off) gives every role the per-type copies of what it holds plainly, for
// every document type; later writes change only the switch. It decides which privileges count, so only the
// vault's administrators turn it.
HRESULT CKSEDMEnvironment::put_UseDocumentTypeSecurity(VARIANT_BOOL use) {
  VariantValue current;
  HRESULT hr = ReadOwnValue(kUseTypeSecurity, false, current.Ptr());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = KsCheckVaultAdministrator(*this))) return hr;
  if (current.Type() == VT_NULL) {
    std::vector<GUID> ids;
    if (FAILED(hr = KsLinkedIds(Error(), PersistentObject(), kKsDocumentTypesLink, false, &ids))) return hr;
    SAFEARRAY* types = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(ids.size()));
    if (!types) return Error().Raise(E_OUTOFMEMORY);
    // The types by their ID texts, as a client lists them.
    for (LONG i = 0; SUCCEEDED(hr) && i < static_cast<LONG>(ids.size()); ++i) {
      ComPtr<IKSObject> type;
      if (FAILED(hr = OpenChild(ids[i], &type))) break;
      VariantValue element;
      element.Ptr()->vt = VT_BSTR;
      hr = type->GetIDText(&element.Ptr()->bstrVal);
      if (FAILED(hr)) {
        hr = Error().TakeOver(hr, type.Get());
        break;
      }
      hr = SafeArrayPutElement(types, &i, element.Ptr());
      if (FAILED(hr)) hr = Error().Raise(hr);
    }
    if (SUCCEEDED(hr)) hr = SyncRoleDocumentTypePrivileges(nullptr, types);
    SafeArrayDestroy(types);
    if (FAILED(hr)) return hr;
  }
  IInternalKSObject2* own = PersistentObject();
  hr = own->SetAttribute(1, 0, BStr(kUseTypeSecurity).Get(), VariantValue(use != VARIANT_FALSE).Get());
  if (FAILED(hr)) {
    if (current.Type() == VT_NULL) GetSection()->Abort();  // the roles were aligned already
    return Error().TakeOver(hr, own);
  }
  return S_OK;
}

// ---- The privileges of a role

HRESULT CKSEDMEnvironment::RoleObject(const VARIANT& role, IKSObject** object) {
  const VARTYPE type = role.vt & ~VT_BYREF;
  if (type == VT_DISPATCH) {
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOfVariant(this, &role, &persistent);
    return FAILED(hr) ? hr : KsGetPersistentObjectInterface(this, persistent.Get(), object);
  }
  const BSTR text = (role.vt & VT_BYREF) ? (role.pbstrVal ? *role.pbstrVal : nullptr) : role.bstrVal;
  GUID id{};
  if (text && SUCCEEDED(GetSection()->IdFromString(text, &id))) return OpenChild(id, object);
  Error().ClearErrorInfo();
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  HRESULT hr = MetaStoreSecurity(&security);
  if (FAILED(hr)) return hr;
  ComPtr<IKSUserRole> named;
  hr = security->GetUserRole(text, &named);
  if (FAILED(hr)) return Error().TakeOver(hr, security.Get());
  return KsGetPersistentObjectInterface(this, named.Get(), object);
}

// The privilege of key (or of its catalogue spelling); with skip, a missing one gives S_FALSE and no error.
HRESULT CKSEDMEnvironment::FindPrivilege(const BStr& key, bool skip, IKSObject** privilege) {
  IInternalKSObject2* root = PersistentObject();
  HRESULT hr = root->FindChildByInternalName(kKsPrivilegesLink, key.Get(), privilege);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    std::u16string current;
    if (CatalogueForm(key.View(), &current)) {
      hr = root->FindChildByInternalName(kKsPrivilegesLink, BStr(current).Get(), privilege);
    }
  }
  if (hr == KSOM_E_OBJECTNOTFOUND && skip) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  if (SUCCEEDED(hr) && !*privilege) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, root) : S_OK;
}

HRESULT CKSEDMEnvironment::SetRolePrivileges(VARIANT role, VARIANT removeKeys, VARIANT addKeys, LONG options) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!PersistentObject() || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  const VARTYPE roleType = role.vt & ~VT_BYREF;
  SAFEARRAY *removals = nullptr, *additions = nullptr;
  if ((roleType != VT_BSTR && roleType != VT_DISPATCH) || !KeyList(removeKeys, &removals) ||
      !KeyList(addKeys, &additions)) {
    return Error().Raise(E_INVALIDARG);
  }
  if (FAILED(hr = NeedConfigurationRight())) return hr;
  std::vector<BStr> toRemove, toAdd;
  if (FAILED(hr = KeysOf(Error(), removals, &toRemove)) || FAILED(hr = KeysOf(Error(), additions, &toAdd))) return hr;
  ComPtr<IKSObject> roleObject;
  if (FAILED(hr = RoleObject(role, &roleObject))) return hr;
  const bool skip = (options & kSkipUnknown) != 0;
  // Everything is looked up before the role changes: a missing key refuses the call with the role as it was.
  std::vector<GUID> removed;
  if (options & kReplaceAll) {
    if (FAILED(hr = KsLinkedIds(Error(), roleObject.Get(), kKsRoleGrantLink, false, &removed))) return hr;
  } else {
    for (const BStr& key : toRemove) {
      ComPtr<IKSObject> privilege;
      if (FAILED(hr = FindPrivilege(key, skip, &privilege))) return hr;
      GUID id{};
      if (hr == S_OK && SUCCEEDED(privilege->GetID(&id))) removed.push_back(id);
    }
  }
  std::vector<ComPtr<IKSObject>> added;
  for (const BStr& key : toAdd) {
    ComPtr<IKSObject> privilege;
    if (FAILED(hr = FindPrivilege(key, skip, &privilege))) return hr;
    if (hr == S_OK) added.push_back(privilege);
  }
  std::vector<GUID> held;
  if (FAILED(hr = KsLinkedIds(Error(), roleObject.Get(), kKsRoleGrantLink, false, &held))) return hr;
  auto holds = [&held](const GUID& id) { return std::find(held.begin(), held.end(), id) != held.end(); };
  hr = S_OK;
  for (const GUID& id : removed) {
    if (!holds(id)) continue;
    hr = roleObject->RemoveChildByID(id, kKsRoleGrantLink);
    if (FAILED(hr)) {
      hr = Error().TakeOver(hr, roleObject.Get());
      break;
    }
    held.erase(std::find(held.begin(), held.end(), id));
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < added.size(); ++i) {
    GUID id{};
    hr = added[i]->GetID(&id);
    if (FAILED(hr)) {
      hr = Error().TakeOver(hr, added[i].Get());
      break;
    }
    if (holds(id)) continue;  // held already: nothing to do
    hr = roleObject->AddRelation(nullptr, added[i].Get(), kKsRoleGrantLink, 0);
    if (FAILED(hr)) {
      hr = Error().TakeOver(hr, roleObject.Get());
      break;
    }
    held.push_back(id);
  }
  // A role never keeps part of a change.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// ---- Security of the whole configuration

HRESULT CKSEDMEnvironment::SetSecurity(VARIANT data) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  // The configuration's descriptor decides who may change it: only the vault's administrators set it.
  if (FAILED(hr = KsCheckVaultAdministrator(*this))) return hr;
  std::vector<ComPtr<IKSObject>> targets;
  if (FAILED(hr = KsConfigurationObjects(Error(), GetSection(), own, &targets))) return hr;
  // An administrator sets the data whatever the objects' own descriptors say: the server's own account and the
  // security manager are no privileged accounts, and a configuration object's descriptor need not give them the
  // right to change descriptors.
  return AsEnvironment([&] { return PutDescriptorOnEach(targets, &data); });
}

HRESULT CKSEDMEnvironment::PutDescriptorOnEach(const std::vector<ComPtr<IKSObject>>& targets, VARIANT* data) {
  bool changed = false;
  for (const ComPtr<IKSObject>& target : targets) {
    const HRESULT hr = KsWriteSecurityData(Error(), target.Get(), data);
    if (FAILED(hr)) {
      if (changed) GetSection()->Abort();  // no configuration keeps half its new security
      return hr;
    }
    changed = true;
  }
  return S_OK;
}

// ---- The vault's name

HRESULT CKSEDMEnvironment::put_DisplayName(BSTR name) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  // The vault is renamed by its repository, which asks for the vault's administration right.
  ComPtr<IDispatch> host;
  hr = section->CreateHostObject(&host);
  if (SUCCEEDED(hr) && !host) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSDocumentRepository31> repository;
  hr = Error().Ask(host.Get(), IID_IKSDocumentRepository31, repository.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(repository->put_DisplayName(name), repository.Get());
}

}  // namespace edm
