// The document types the environment offers: those that fit a file's extension, those a user may create in a
// folder, and the per-type copies of the document privileges kept in line with the roles' plain ones.
//
// The sets are worked out over the types' IDs (their availability and names read through the model's document
// type) and handed out as table views of the document types' columns.
#include "environment/CKSEDMEnvironment.h"

#include "environment/KsBindDocumentType.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "edm/KsQuerySets.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kTypeColumns[] = u"KSDocumentTypePropertySet";
constexpr OLECHAR kHybridPartType[] = u"_HybridPartDocument";
constexpr OLECHAR kEmergencyType[] = u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B";
constexpr OLECHAR kCreateTypePrivilege[] = u"_DOCUMENT_TYPE_CREATE";
constexpr OLECHAR kDeleteTypePrivilege[] = u"_DOCUMENT_TYPE_DELETE";
constexpr OLECHAR kUseTypeSecurity[] = u"_USE_DOCUMENTTYPE_SECURITY";

// Availability of a document type: never offered, offered without a privilege test.
constexpr LONG kNeverOffered = 2;
constexpr LONG kAlwaysOffered = 1;

bool SameText(const OLECHAR* a, const OLECHAR* b) { return CvICompare(a ? a : u"", b ? b : u"") == 0; }

void AddOnce(std::vector<GUID>* ids, const GUID& id) {
  if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
}

}  // namespace

HRESULT CKSEDMEnvironment::OpenChild(const GUID& id, IKSObject** object) {
  IKSInternalSection* section = GetSection();
  HRESULT hr = section->OpenObject(id, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, section) : S_OK;
}

HRESULT CKSEDMEnvironment::TypesByExtension(const OLECHAR* extension, std::vector<GUID>* types) {
  IInternalKSObject2* root = PersistentObject();
  std::vector<GUID> mappings;
  HRESULT hr = KsLinkedIds(Error(), root, kKsExtensionMappingsLink, false, &mappings);
  for (size_t i = 0; SUCCEEDED(hr) && i < mappings.size(); ++i) {
    ComPtr<IKSObject> mapping;
    if (FAILED(hr = OpenChild(mappings[i], &mapping))) return hr;
    BStr name;
    hr = mapping->GetInternalName(&name);
    if (FAILED(hr)) return Error().TakeOver(hr, mapping.Get());
    if (!SameText(name.Get(), extension)) continue;
    std::vector<GUID> mapped;
    hr = KsLinkedIds(Error(), mapping.Get(), kKsMappedDocumentTypeLink, false, &mapped);
    for (const GUID& id : mapped) AddOnce(types, id);
  }
  if (FAILED(hr) || !types->empty()) return hr;
  // No mapping names the extension: the default type stands for it.
  return KsLinkedIds(Error(), root, kKsDefaultDocumentTypeLink, false, types);
}

HRESULT CKSEDMEnvironment::TypesTableView(const std::vector<GUID>& types, LONG sort, IDispatch** out) {
  ComPtr<IKSObjectQuery> own, query;
  HRESULT hr = OwnQuery(&own);
  if (SUCCEEDED(hr)) hr = KsQueryOfIds(Error(), GetSection(), own.Get(), types, &query);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> columns;
  hr = metaStore_->GetPropertySet(BStr(kTypeColumns).Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSTableViewROCollection> view;
  hr = QueryTableView(query.Get(), columns.Get(), sort, 0, &view);
  if (FAILED(hr)) return hr;
  *out = view.Detach();
  return S_OK;
}

HRESULT CKSEDMEnvironment::GetDocumentTypesForExtension(BSTR extension, IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  if (!extension) return Error().Raise(E_INVALIDARG);
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!PersistentObject() || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  std::vector<GUID> found;
  if (FAILED(hr = TypesByExtension(extension, &found))) return hr;
  return TypesTableView(found, -1, types);
}

HRESULT CKSEDMEnvironment::ReadUseDocumentTypeSecurity(VARIANT* value) {
  ComPtr<IKSExtendedObject> object;
  HRESULT hr = Error().Ask(PersistentObject(), IID_IKSExtendedObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = object->GetAttribute(BStr(kUseTypeSecurity).Get(), value);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (value->vt == VT_EMPTY) value->vt = VT_NULL;
  return value->vt == VT_BOOL || value->vt == VT_NULL ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSEDMEnvironment::TypeCreateAllowed(const OLECHAR* typeName, IUnknown* folder, bool* allowed) {
  *allowed = false;
  BStr key;
  HRESULT hr = JoinNames(kCreateTypePrivilege, typeName, &key);
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  VARIANT_BOOL granted = VARIANT_FALSE;
  IInternalKSObject2* root = PersistentObject();
  hr = root->CheckPrivilegeInContext(key.Get(), nullptr, folder, none, 0, &granted);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  *allowed = granted != VARIANT_FALSE;
  return S_OK;
}

// user: the object layer's privilege test asks about the caller of the section; the value has no other form here.
HRESULT CKSEDMEnvironment::GetAvailableDocumentTypes(LONG /*user*/, BSTR extension, VARIANT folder, LONG flags,
                                                     IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  const VARTYPE folderType = folder.vt & ~VT_BYREF;
  if (folderType == VT_EMPTY || folderType == VT_NULL) return Error().Raise(E_INVALIDARG);
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* root = PersistentObject();
  IKSInternalSection* section = GetSection();
  if (!root || !section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IUnknown> folderObject;
  if (FAILED(hr = KsGetPersistentObjectOfVariant(this, &folder, &folderObject))) return hr;
  std::vector<GUID> candidates;
  hr = extension && *extension ? TypesByExtension(extension, &candidates)
                               : KsLinkedIds(Error(), root, kKsDocumentTypesLink, false, &candidates);
  if (FAILED(hr)) return hr;
  VariantValue switchValue;
  if (FAILED(hr = ReadUseDocumentTypeSecurity(switchValue.Ptr()))) return hr;
  const bool typeSecurity = switchValue.Type() == VT_BOOL && switchValue.Get().boolVal != VARIANT_FALSE;
  std::vector<GUID> offered;
  for (const GUID& id : candidates) {
    ComPtr<IKSObject> object;
    if (FAILED(hr = OpenChild(id, &object))) return hr;
    ComPtr<IKSDocumentType15> type;
    if (FAILED(hr = KsBindDocumentType(Error(), section, object.Get(), &type))) return hr;
    LONG availability = 0;
    hr = type->get_Availability(&availability);
    if (FAILED(hr)) return Error().TakeOver(hr, type.Get());
    if (availability == kNeverOffered) continue;
    if (availability != kAlwaysOffered && typeSecurity) {
      BStr name;
      hr = object->GetInternalName(&name);
      if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
      if (SameText(name.Get(), kHybridPartType)) continue;
      bool allowed = false;
      if (FAILED(hr = TypeCreateAllowed(name.Get(), folderObject.Get(), &allowed))) return hr;
      if (!allowed) continue;
    }
    offered.push_back(id);
  }
  if (offered.empty() && (flags & 1)) return Error().Raise(E_ACCESSDENIED);
  return TypesTableView(offered, -3, types);
}

// ---- The per-type copies of the document privileges

HRESULT CKSEDMEnvironment::SynchronizeDocumentTypePrivileges(VARIANT source, VARIANT documentTypes) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!PersistentObject() || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  const VARTYPE sourceType = source.vt & ~VT_BYREF;
  if (sourceType != VT_BSTR && sourceType != VT_DISPATCH) return Error().Raise(E_INVALIDARG);
  if ((documentTypes.vt & ~VT_BYREF) != (VT_ARRAY | VT_VARIANT)) return Error().Raise(E_INVALIDARG);
  SAFEARRAY* types = (documentTypes.vt & VT_BYREF) ? (documentTypes.pparray ? *documentTypes.pparray : nullptr)
                                                   : documentTypes.parray;
  if (!types) return Error().Raise(E_INVALIDARG);
  if (FAILED(hr = NeedConfigurationRight())) return hr;
  ComPtr<IUnknown> sourceObject;
  if (FAILED(hr = KsGetPersistentObjectOfVariant(this, &source, &sourceObject))) return hr;
  return SyncRoleDocumentTypePrivileges(sourceObject.Get(), types);
}

HRESULT CKSEDMEnvironment::UserRoleObjects(std::vector<ComPtr<IKSObject>>* roles) {
  ComPtr<IKSRoleBasedSecurityDefinition> security;
  HRESULT hr = MetaStoreSecurity(&security);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> view;
  hr = security->get_UserRoles(&view);
  if (FAILED(hr)) return Error().TakeOver(hr, security.Get());
  ComPtr<IKSTableViewCollectionBase> items;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, items.ReleaseAndGetAddressOf()))) return hr;
  LONG count = 0;
  hr = items->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
  for (LONG i = 0; i < count; ++i) {
    VariantValue index(static_cast<LONG>(i)), item;
    hr = items->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
    if (item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) return Error().Raise(E_POINTER);
    ComPtr<IKSObject> role;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, item.Get().punkVal, &role))) return hr;
    roles->push_back(role);
  }
  return S_OK;
}

namespace {

// Whether holder holds the privilege of key.
HRESULT HoldsKey(CKSError& error, IKSObject* holder, BSTR key, bool* holds) {
  LONG found = 0;
  const HRESULT hr = holder->HasChildWithInternalName(kKsRoleGrantLink, key, 0, nullptr, &found);
  if (FAILED(hr)) return error.TakeOver(hr, holder);
  *holds = found != 0;
  return S_OK;
}

}  // namespace

HRESULT CKSEDMEnvironment::SyncRoleDocumentTypePrivileges(IUnknown* source, SAFEARRAY* types) {
  std::vector<ComPtr<IKSObject>> roles;
  HRESULT hr = UserRoleObjects(&roles);
  if (FAILED(hr)) return hr;
  LONG lower = 0, upper = -1;
  if (SafeArrayGetDim(types) != 1 || FAILED(SafeArrayGetLBound(types, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(types, 1, &upper))) {
    return Error().Raise(E_INVALIDARG);
  }
  IInternalKSObject2* root = PersistentObject();
  bool changed = false;
  // The types of the array, resolved once: up to the first element that is no type reference.
  std::vector<ComPtr<IKSObject>> targets;
  std::vector<BStr> names;
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue element;
    if (FAILED(hr = SafeArrayGetElement(types, &i, element.Ptr()))) return Error().Raise(hr);
    const VARTYPE type = element.Type() & ~VT_BYREF;
    if (type == VT_EMPTY || type == VT_NULL) continue;
    if (type != VT_BSTR && type != VT_DISPATCH) break;
    ComPtr<IUnknown> persistent;
    ComPtr<IKSObject> object;
    hr = KsGetPersistentObjectOfVariant(this, &element.Get(), &persistent);
    if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, persistent.Get(), &object);
    if (FAILED(hr)) return hr;
    BStr name;
    hr = object->GetInternalName(&name);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    targets.push_back(object);
    names.push_back(std::move(name));
  }
  for (size_t d = 0; SUCCEEDED(hr) && d < kKsDocumentTypePrivilegeDescriptorCount; ++d) {
    const OLECHAR* key = kKsDocumentTypePrivilegeDescriptors[d].key;
    BStr reference(key);
    if (source && FAILED(hr = JoinWithInternalName(key, source, &reference))) break;
    const bool alwaysHeld = !source && (SameText(key, kCreateTypePrivilege) || SameText(key, kDeleteTypePrivilege));
    for (size_t r = 0; SUCCEEDED(hr) && r < roles.size(); ++r) {
      IKSObject* role = roles[r].Get();
      bool held = alwaysHeld;
      if (!held && FAILED(hr = HoldsKey(Error(), role, reference.Get(), &held))) break;
      for (size_t t = 0; SUCCEEDED(hr) && t < targets.size(); ++t) {
        const bool fixed = SameText(names[t].Get(), kHybridPartType) || SameText(names[t].Get(), kEmergencyType);
        if (fixed && source) continue;  // what the fixed types hold is not copied from another type
        const bool wanted = fixed || held;
        BStr target;
        if (FAILED(hr = JoinNames(key, names[t].Get(), &target))) break;
        bool current = false;
        if (FAILED(hr = HoldsKey(Error(), role, target.Get(), &current))) break;
        if (current == wanted) continue;
        ComPtr<IKSObject> privilege;
        hr = root->FindChildByInternalName(kKsPrivilegesLink, target.Get(), &privilege);
        if (SUCCEEDED(hr) && !privilege) hr = E_UNEXPECTED;
        if (FAILED(hr)) {
          hr = Error().TakeOver(hr, root);
          break;
        }
        hr = wanted ? role->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)
                    : role->RemoveChild(privilege.Get(), kKsRoleGrantLink);
        if (FAILED(hr)) {
          hr = Error().TakeOver(hr, role);
          break;
        }
        changed = true;
      }
    }
  }
  // No role may be left with part of the change.
  if (FAILED(hr) && changed) GetSection()->Abort();
  return hr;
}

}  // namespace edm
