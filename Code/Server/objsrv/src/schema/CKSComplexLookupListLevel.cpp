#include "CKSComplexLookupListLevel.h"

#include "CKSComplexLookupListBranch.h"
#include "CKSError.h"
#include "CKSPropertyDef.h"
#include "KsFieldPathPaths.h"
#include "KsFieldPathTree.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsSchemaRules.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>

const GUID KsFieldPathLevelMetaClassId = {0x67CB6D36, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {
// The branches of a branch point, their events to the level.
const KsChildViewEntry kLevelViews[1] = {
    {1, &kKsTreeBranchesLink, &kKsTreeBranchOrderLink, &IID_IKSComplexLookupListBranch, IDS_PN_BRANCHPROPERTYSET}};
constexpr OLECHAR kPathLikePrefixes[] = u"%&*";
}  // namespace

CKSComplexLookupListLevel::CKSComplexLookupListLevel(CLibrary* library)
    : CKSMetaObject(IDS_PN_LEVELPROPERTYSET, library, KsFieldPathLevelMetaClassId) {
  Error().SetInterfaceId(IID_IKSComplexLookupListLevel);
  InitTypeInfo(IID_IKSComplexLookupListLevel, static_cast<IKSComplexLookupListLevelEx2*>(this));
}

CKSComplexLookupListLevel::~CKSComplexLookupListLevel() = default;

void* CKSComplexLookupListLevel::GetInterface(REFIID iid) {
  if (iid == IID_IKSComplexLookupListLevel || iid == IID_IKSComplexLookupListLevelEx ||
      iid == IID_IKSComplexLookupListLevelEx2 || iid == IID_IDispatch) {
    return static_cast<IKSComplexLookupListLevelEx2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSComplexLookupListLevel::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                                  IUnknown* object, IKSComplexLookupListLevel** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSComplexLookupListLevel> made;
  made.Attach(new (std::nothrow) CKSComplexLookupListLevel(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSComplexLookupListLevelEx2*>(made.Detach());
  return S_OK;
}

HRESULT CKSComplexLookupListLevel::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                                  IUnknown* object, IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSComplexLookupListLevel* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;
  return hr;
}

HRESULT CKSComplexLookupListLevel::AddToOwner(CKSMetaObject& owner, CLibrary* library, IKSObject* definition, BSTR name,
                                              LONG position, IKSComplexLookupListLevel** out) {
  CKSError& error = owner.Error();
  if (!name || !out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!owner.PersistentObject() || !owner.GetSection()) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSComplexLookupListLevel> existing;
  HRESULT hr = owner.GetChildByName(KSOM_E_KSLEVELNOTFOUND, kKsTreeLevelsLink, name, IID_IKSComplexLookupListLevel,
                                    reinterpret_cast<void**>(existing.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) return error.Raise(KSOM_E_LEVELEXISTS, 0, name);
  if (hr != KSOM_E_KSLEVELNOTFOUND) return hr;
  error.ClearErrorInfo();
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfKind(error, owner.GetSection(), kKsKindFieldPathLevel, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListLevel> made;
  hr = CreateInstance(error, library, owner.GetSection(), object.Get(), &made);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = object->PutInternalName(name)) || FAILED(hr = object->PutDisplayName(name))) {
    return error.TakeOver(hr, object.Get());
  }
  hr = KsLinkIntoChain(error, owner.PersistentObject(), object.Get(), kKsTreeLevelsLink, kKsTreeLevelOrderLink,
                       position);
  if (SUCCEEDED(hr) && FAILED(hr = definition->AddRelation(nullptr, object.Get(), kKsFieldPathDefinitionLink, 1))) {
    error.TakeOver(hr, definition);
  }
  if (FAILED(hr)) {
    // The level may be half linked into its owner's tree: nothing of it may be committed.
    owner.GetSection()->Abort();
    error.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSComplexLookupListLevel::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = SetExtensionTable(1, kLevelViews);
  return FAILED(hr) ? hr : InitPersist(section, object);
}

HRESULT CKSComplexLookupListLevel::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSComplexLookupListLevel::get_Name(BSTR* name) { return ReadInternalName(name, Binding::WithSection); }

HRESULT CKSComplexLookupListLevel::get_DisplayName(BSTR* name) { return ReadDisplayName(name, Binding::WithSection); }

HRESULT CKSComplexLookupListLevel::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : WriteDisplayName(name, Binding::WithSection);
}

HRESULT CKSComplexLookupListLevel::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : Error().TakeOverFailure(GetSection()->IdToString(ObjectId(), id), GetSection());
}

HRESULT CKSComplexLookupListLevel::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeLevelPropertyLink, &child);
  if (FAILED(hr) || !child) return hr;
  return CKSPropertyDef::CreateInstance(Error(), Library(), GetSection(), child.Get(), def);
}

// A level may stand for a document property only, and only once along any path of its definition.
HRESULT CKSComplexLookupListLevel::CheckNewPropertyDef(IKSObject* definition, DKSPropertyDef* def) {
  HRESULT hr = KsCheckPropertyAssignment(Error(), GetSection(), PersistentObject(), definition, 0);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = definition->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  if (name.Get() && name.Get()[0]) {
    for (const OLECHAR* prefix = kPathLikePrefixes; *prefix; ++prefix) {
      if (name.Get()[0] == *prefix) return Error().Raise(E_INVALIDARG);
    }
  }
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSClass> document;
  hr = KsGetDocumentClass(Error(), metaStore.Get(), &document);
  if (FAILED(hr)) return hr;
  BOOL related = FALSE;
  hr = KsIsRelatedTo(Error(), document.Get(), def, &related);
  if (FAILED(hr)) return hr;
  return related ? S_OK : Error().Raise(KSOM_E_DOCUMENTPROPERTYREQUIRED);
}

HRESULT CKSComplexLookupListLevel::put_PropertyDef(DKSPropertyDef* def) {
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> definition;
  if (def) {
    hr = KsPersistentObjectOf(Error(), def, &definition);
    if (SUCCEEDED(hr)) hr = CheckNewPropertyDef(definition.Get(), def);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSObject> present;
  hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeLevelPropertyLink, &present);
  if (FAILED(hr)) return hr;
  if (present) {
    hr = KsRemoveLink(Error(), PersistentObject(), present.Get(), kKsTreeLevelPropertyLink);
    if (FAILED(hr)) return hr;
  }
  if (!definition) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, definition.Get(), kKsTreeLevelPropertyLink, 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, PersistentObject());
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSComplexLookupListLevel::get_IsBranchPoint(VARIANT_BOOL* branchPoint) {
  if (!branchPoint) return Error().Raise(E_INVALIDARG);
  *branchPoint = VARIANT_FALSE;
  HRESULT hr = CheckBoundObject();
  bool is = false;
  if (SUCCEEDED(hr)) hr = KsIsBranchPoint(Error(), PersistentObject(), &is);
  if (SUCCEEDED(hr)) *branchPoint = is ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CKSComplexLookupListLevel::put_IsBranchPoint(VARIANT_BOOL branchPoint) {
  HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : PutPropertyBool(IDS_PN_LVL_ISBRANCHPOINT, branchPoint ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSComplexLookupListLevel::get_IconIndex(LONG* icon) {
  if (!icon) return Error().Raise(E_INVALIDARG);
  *icon = 0;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyLong(IDS_PN_LVL_ICONINDEX, icon);
}

HRESULT CKSComplexLookupListLevel::put_IconIndex(LONG icon) {
  HRESULT hr = CheckBoundConfigurationChange();
  if (SUCCEEDED(hr)) hr = PutPropertyLong(IDS_PN_LVL_ICONINDEX, icon);
  // Only a level bound to a property has folders.
  ComPtr<IKSObject> property;
  if (SUCCEEDED(hr)) hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeLevelPropertyLink, &property);
  if (SUCCEEDED(hr) && property) hr = ApplyLevelIconIndex(GetSection(), PersistentObject(), icon);
  return hr;
}

HRESULT CKSComplexLookupListLevel::get_Required(VARIANT_BOOL* required) {
  if (!required) return Error().Raise(E_INVALIDARG);
  *required = VARIANT_FALSE;
  HRESULT hr = CheckBoundObject();
  return FAILED(hr) ? hr : GetPropertyBool(IDS_PN_LVL_REQUIRED, required);
}

HRESULT CKSComplexLookupListLevel::put_Required(VARIANT_BOOL required) {
  HRESULT hr = CheckBoundConfigurationChange();
  return FAILED(hr) ? hr : PutPropertyBool(IDS_PN_LVL_REQUIRED, required ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSComplexLookupListLevel::get_NextLevel(IKSComplexLookupListLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> next;
  hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeLevelOrderLink, &next);
  if (FAILED(hr) || !next) return hr;
  return CreateInstance(Error(), Library(), GetSection(), next.Get(), level);
}

HRESULT CKSComplexLookupListLevel::get_Branches(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IUnknown> opened;
  HRESULT hr = GetChildView(KSOM_E_CANNOTLOADBRANCHCOLLECTION, 0, &opened);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view)), opened.Get());
}

HRESULT CKSComplexLookupListLevel::AddBranch(BSTR name, IKSComplexLookupListBranch** branch) {
  if (!name || !branch) return Error().Raise(E_INVALIDARG);
  *branch = nullptr;
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListBranch> existing;
  hr = GetBranch(name, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_BRANCHEXISTS, 0, name);
  if (hr != KSOM_E_KSBRANCHNOTFOUND) return hr;
  Error().ClearErrorInfo();
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfKind(Error(), GetSection(), kKsKindFieldPathBranch, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListBranch> made;
  hr = CKSComplexLookupListBranch::CreateInstance(Error(), Library(), GetSection(), object.Get(), &made);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = object->PutInternalName(name)) || FAILED(hr = object->PutDisplayName(name))) {
    return Error().TakeOver(hr, object.Get());
  }
  hr = KsLinkIntoChain(Error(), PersistentObject(), object.Get(), kKsTreeBranchesLink, kKsTreeBranchOrderLink, -1);
  if (FAILED(hr)) {
    GetSection()->Abort();
    Error().Publish();
    return hr;
  }
  *branch = made.Detach();
  return S_OK;
}

HRESULT CKSComplexLookupListLevel::GetBranch(BSTR name, IKSComplexLookupListBranch** branch) {
  return GetChildByName(KSOM_E_KSBRANCHNOTFOUND, kKsTreeBranchesLink, name, IID_IKSComplexLookupListBranch,
                        reinterpret_cast<void**>(branch));
}

HRESULT CKSComplexLookupListLevel::GetBranchByDisplayName(BSTR name, IKSComplexLookupListBranch** branch) {
  return GetChildByDisplayName(kKsTreeBranchesLink, name, branch);
}

HRESULT CKSComplexLookupListLevel::put_FolderClass(IKSClass* cls) {
  HRESULT hr = CheckBoundConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> classObject;
  if (cls && FAILED(hr = KsPersistentObjectOf(Error(), cls, &classObject))) return hr;
  ComPtr<IKSObject> present;
  hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeFolderClassLink, &present);
  if (FAILED(hr)) return hr;
  if (present && FAILED(hr = KsRemoveLink(Error(), PersistentObject(), present.Get(), kKsTreeFolderClassLink))) {
    return hr;
  }
  if (!classObject) return S_OK;
  hr = PersistentObject()->AddRelation(nullptr, classObject.Get(), kKsTreeFolderClassLink, 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, PersistentObject());
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSComplexLookupListLevel::get_FolderClass(IKSClass** cls) {
  if (!cls) return Error().Raise(E_POINTER);
  *cls = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> classObject;
  hr = KsUniqueChildOrNone(Error(), PersistentObject(), kKsTreeFolderClassLink, &classObject);
  if (FAILED(hr) || !classObject) return hr;
  ComPtr<IDispatch> typed;
  hr = classObject->GetTypedObject(&typed);
  if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  return Error().Ask(typed.Get(), IID_IKSClass, cls);
}

HRESULT CKSComplexLookupListLevel::CheckPropertyDef(DKSPropertyDef* def, LONG mode, VARIANT_BOOL* assignable) {
  if (!def || !assignable) return Error().Raise(E_POINTER);
  *assignable = VARIANT_FALSE;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> definition;
  hr = KsPersistentObjectOf(Error(), def, &definition);
  if (SUCCEEDED(hr)) hr = KsCheckPropertyAssignment(Error(), GetSection(), PersistentObject(), definition.Get(), mode);
  if (SUCCEEDED(hr)) *assignable = VARIANT_TRUE;
  return hr;
}

// ---- IKSEventSinkHost.

HRESULT CKSComplexLookupListLevel::CheckRemovedBranch(IUnknown* item) {
  ComPtr<IKSObject> branch;
  HRESULT hr = KsPersistentObjectOf(Error(), item, &branch);
  LONG levels = 0;
  if (SUCCEEDED(hr) && FAILED(hr = branch->GetChildCount(kKsTreeLevelsLink, &levels))) {
    Error().TakeOver(hr, branch.Get());
  }
  if (SUCCEEDED(hr) && levels != 0) hr = Error().Raise(KSOM_E_LEVELSSTILLDEFINED);
  if (FAILED(hr) && GetSection()) {
    GetSection()->Abort();
    Error().Publish();
  }
  return hr;
}

HRESULT CKSComplexLookupListLevel::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  return tag == 0 ? CheckRemovedBranch(item) : S_OK;
}

HRESULT CKSComplexLookupListLevel::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComplexLookupListLevel::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSComplexLookupListLevel::DetachSink(LONG) { return S_OK; }
HRESULT CKSComplexLookupListLevel::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSComplexLookupListLevel::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSComplexLookupListLevel::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSComplexLookupListLevel::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
