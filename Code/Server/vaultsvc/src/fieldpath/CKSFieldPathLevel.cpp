#include "CKSFieldPathLevel.h"

#include "CKSFieldPathBranch.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"
#include "workflow/KsWorkflowPartNames.h"

#include <CKSCollectionEventSink.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <algorithm>
#include <new>
#include <vector>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_FIELDPATHLEVELNOTINITIALIZED;
constexpr LONG kBranchesTag = 0;

}  // namespace

CKSFieldPathLevel::CKSFieldPathLevel(IUnknown* module)
    : CKSFieldPathLevelContainer(kIdsFieldPathLevelPropertySet, module, kNotBound) {
  InitModelClass(IID_IKSFieldPathLevel, static_cast<IKSFieldPathLevelEx2*>(this));
}

CKSFieldPathLevel::~CKSFieldPathLevel() { mirror_.Reset(); }

void* CKSFieldPathLevel::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFieldPathLevel || iid == IID_IKSFieldPathLevelEx ||
      iid == IID_IKSFieldPathLevelEx2) {
    return static_cast<IKSFieldPathLevelEx2*>(this);
  }
  return CKSFieldPathLevelContainer::GetInterface(iid);
}

HRESULT CKSFieldPathLevel::CreateInstanceDirect(IUnknown* module, IKSFieldPathLevel** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSFieldPathLevel(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSFieldPathLevel::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* container,
                                     const OLECHAR* name, IKSFieldPathLevel** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSFieldPathLevel> made;
  made.Attach(new (std::nothrow) CKSFieldPathLevel(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_FIELDPATHLEVELALREADYEXISTS, kIdsLevelBaseName, kIdsLevelDisplayBaseName,
                          kKsFieldPathLevelsLink, container);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSFieldPathLevelEx2*>(made.Detach());
  return S_OK;
}

HRESULT CKSFieldPathLevel::GetClassID(BSTR* text) { return KsGetPartClassId(*this, CLSID_KSFieldPathLevel, text); }

// ---- The mirror

HRESULT CKSFieldPathLevel::AttachMirror(LONG position, IKSObject* container) {
  ComPtr<IDispatch> parent;
  HRESULT hr = GetLevelsMirrorOf(*this, container, &parent);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = PersistentObject()->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSComplexLookupListLevel> mirror;
  ComPtr<IKSComplexLookupList> list;
  if (SUCCEEDED(parent->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&list)))) {
    hr = Error().TakeOverFailure(list->AddLevel(name.Get(), position, &mirror), list.Get());
  } else {
    ComPtr<IKSComplexLookupListBranch> branch;
    hr = Error().Ask(parent.Get(), IID_IKSComplexLookupListBranch, &branch);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(branch->AddLevel(name.Get(), position, &mirror), branch.Get());
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> mirrorObject;
  hr = KsGetPersistentObjectInterface(this, mirror.Get(), &mirrorObject);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, mirrorObject.Get(), kKsFieldPathLevelMirrorLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  mirror_ = mirror;
  return S_OK;
}

HRESULT CKSFieldPathLevel::GetMirror(IKSComplexLookupListLevel** mirror) {
  if (!mirror_) {
    ComPtr<IKSObject> object;
    HRESULT hr = PersistentObject()->GetUniqueChild(kKsFieldPathLevelMirrorLink, &object);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = object->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    hr = Error().Ask(typed.Get(), IID_IKSComplexLookupListLevel, mirror_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  *mirror = ComPtr<IKSComplexLookupListLevel>(mirror_).Detach();
  return S_OK;
}

// ---- Names

HRESULT CKSFieldPathLevel::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }
HRESULT CKSFieldPathLevel::get_DisplayName(BSTR* name) { return KsGetPartDisplayName(*this, kNotBound, name); }
HRESULT CKSFieldPathLevel::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CKSFieldPathLevel::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  BStr text(name ? name : u"");
  HRESULT hr = PersistentObject()->PutDisplayName(text.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->put_DisplayName(text.Get()), mirror.Get());
  return hr;
}

// ---- Settings

HRESULT CKSFieldPathLevel::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSComplexLookupListLevel> mirror;
  HRESULT hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->get_PropertyDef(def), mirror.Get());
  return hr;
}

HRESULT CKSFieldPathLevel::put_PropertyDef(IDispatch* def) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  ComPtr<DKSPropertyDef> typed;
  if (def) {
    HRESULT hr = Error().Ask(def, IID_DKSPropertyDef, &typed);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSComplexLookupListLevel> mirror;
  HRESULT hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->put_PropertyDef(typed.Get()), mirror.Get());
  return hr;
}

HRESULT CKSFieldPathLevel::HasChildOver(REFGUID link, bool* has) {
  LONG count = 0;
  HRESULT hr = PersistentObject()->GetChildCount(link, &count);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *has = count > 0;
  return S_OK;
}

HRESULT CKSFieldPathLevel::get_IsBranchPoint(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsIsBranchPointProperty, value);
}

HRESULT CKSFieldPathLevel::put_IsBranchPoint(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  bool has = false;
  HRESULT hr = HasChildOver(value ? kKsFieldPathLevelOrderLink : kKsFieldPathBranchesLink, &has);
  if (FAILED(hr)) return hr;
  if (has) return Error().Raise(value ? KSEDM_E_NOTLASTLEVEL : KSEDM_E_BRANCHESSTILLDEFINED);
  const VARIANT_BOOL flag = value ? VARIANT_TRUE : VARIANT_FALSE;
  hr = PutPropertyBool(kIdsIsBranchPointProperty, flag);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->put_IsBranchPoint(flag), mirror.Get());
  return hr;
}

bool CKSFieldPathLevel::ReadsAsBranchPoint() {
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (FAILED(GetPropertyBool(kIdsIsBranchPointProperty, &flag))) {
    Error().ClearErrorInfo();
    return false;
  }
  return flag != VARIANT_FALSE;
}

HRESULT CKSFieldPathLevel::get_IconIndex(LONG* icon) {
  return KsGetPartLong(*this, kNotBound, kIdsLevelIconIndexProperty, icon);
}

HRESULT CKSFieldPathLevel::put_IconIndex(LONG icon) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  HRESULT hr = KsPutPartLong(*this, kNotBound, kIdsLevelIconIndexProperty, icon);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->put_IconIndex(icon), mirror.Get());
  return hr;
}

HRESULT CKSFieldPathLevel::get_Required(VARIANT_BOOL* value) {
  return KsGetPartBool(*this, kNotBound, kIdsRequiredProperty, value);
}

HRESULT CKSFieldPathLevel::put_Required(VARIANT_BOOL value) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  HRESULT hr = KsPutPartBool(*this, kNotBound, kIdsRequiredProperty, value);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(mirror->put_Required(value ? VARIANT_TRUE : VARIANT_FALSE), mirror.Get());
  }
  return hr;
}

HRESULT CKSFieldPathLevel::Reserved() {
  if (!Bound()) return NotBound();
  return Error().Raise(E_NOTIMPL);
}

// ---- Neighbours

HRESULT CKSFieldPathLevel::get_NextLevel(IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> next;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsFieldPathLevelOrderLink, &next);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = next->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, next.Get());
  return Error().Ask(typed.Get(), IID_IKSFieldPathLevel, level);
}

HRESULT CKSFieldPathLevel::get_ParentBranch(IKSFieldPathBranch** branch) {
  if (!branch) return Error().Raise(E_POINTER);
  *branch = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> container;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsFieldPathLevelsLink, &container);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = container->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, container.Get());
  // A level of the definition itself has no branch.
  if (FAILED(typed->QueryInterface(IID_IKSFieldPathBranch, reinterpret_cast<void**>(branch)))) *branch = nullptr;
  return S_OK;
}

// ---- Branches

HRESULT CKSFieldPathLevel::get_Branches(IKSTableViewCollection** branches) {
  if (!branches) return Error().Raise(E_INVALIDARG);
  *branches = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathBranchesLink, kKsFieldPathBranchOrderLink,
                                 IID_IKSFieldPathBranch, kIdsFieldPathBranchPropertySet, &collection);
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(Error(), kBranchesTag, IID_IKSFieldPathBranch,
                                  static_cast<IKSEventSinkHost*>(this), collection.Get());
  }
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (SUCCEEDED(hr)) *branches = collection.Detach();
  return hr;
}

HRESULT CKSFieldPathLevel::AddBranch(BSTR name, IKSFieldPathBranch** branch) {
  if (!branch) return Error().Raise(E_INVALIDARG);
  *branch = nullptr;
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  if (!ReadsAsBranchPoint()) return Error().Raise(KSEDM_E_NOTABRANCHPOINT);
  ComPtr<IKSObject> object;
  HRESULT hr = KsCreateObjectOfClass(*this, kIdsFieldPathBranchClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSFieldPathBranch> made;
  hr = CKSFieldPathBranch::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> branches;
  hr = get_Branches(&branches);
  if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, branches.Get(), made.Get(), -1);
  if (SUCCEEDED(hr)) {
    CKSFieldPathBranch* typed = static_cast<CKSFieldPathBranch*>(made.Get());
    hr = typed->AttachMirror(PersistentObject());
    if (FAILED(hr)) {
      Error().AssignFrom(typed->Error());
      Error().Publish();
    }
  }
  if (SUCCEEDED(hr)) {
    BStr folderName;
    if (name && name[0]) {
      folderName = BStr(name);
    } else {
      hr = Error().TakeOverFailure(made->get_DisplayName(&folderName), made.Get());
    }
    if (SUCCEEDED(hr)) hr = MakeBranchFolders(folderName.Get());
  }
  if (FAILED(hr)) {
    // A branch without its mirror or its folders (or outside the chain) would not be filed by: nothing of it may
    // stay.
    GetSection()->Abort();
    return hr;
  }
  *branch = made.Detach();
  return S_OK;
}

HRESULT CKSFieldPathLevel::MakeBranchFolders(BSTR name) {
  // The folders filed as the level's values link to its mirror under its property's ID; each of their parent
  // folders gets a folder for the new branch.
  ComPtr<IKSComplexLookupListLevel> mirror;
  HRESULT hr = GetMirror(&mirror);
  ComPtr<DKSPropertyDef2> def;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->get_PropertyDef(&def), mirror.Get());
  if (FAILED(hr) || !def) return hr;
  ComPtr<IKSObject> defObject, mirrorObject;
  hr = KsGetPersistentObjectInterface(this, def.Get(), &defObject);
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, mirror.Get(), &mirrorObject);
  GUID property{};
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(defObject->GetID(&property), defObject.Get());
  ComPtr<IEnumKSLINK> links;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorObject->EnumParents(property, &links), mirrorObject.Get());
  if (SUCCEEDED(hr) && !links) hr = Error().Raise(E_UNEXPECTED);
  if (FAILED(hr)) return hr;
  std::vector<GUID> parents;
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
    ComPtr<IKSObject> folder, parent;
    HRESULT step = GetSection()->OpenObject(link.parentId, &folder);
    if (FAILED(step)) return Error().TakeOver(step, GetSection());
    step = folder->GetUniqueParent(kKsFolderContainmentLink, &parent);
    if (FAILED(step)) return Error().TakeOver(step, folder.Get());
    GUID id{};
    step = parent->GetID(&id);
    if (FAILED(step)) return Error().TakeOver(step, parent.Get());
    if (std::find(parents.begin(), parents.end(), id) == parents.end()) parents.push_back(id);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (parents.empty()) return S_OK;
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSClass> folderClass;
  hr = KsGetFolderClass(this, metaStore.Get(), &folderClass);
  ComPtr<IDispatch> classFace;
  if (SUCCEEDED(hr)) hr = Error().Ask(folderClass.Get(), IID_IDispatch, &classFace);
  if (FAILED(hr)) return hr;
  for (const GUID& id : parents) {
    ComPtr<IKSObject> parent, made;
    hr = GetSection()->OpenObject(id, &parent);
    if (SUCCEEDED(hr)) hr = GetSection()->CreateObjectOfClass(classFace.Get(), &made);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    hr = made->PutDisplayName(name);
    if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
    hr = parent->AddRelation(nullptr, made.Get(), kKsFolderContainmentLink, 1);
    if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  }
  return S_OK;
}

HRESULT CKSFieldPathLevel::get_Branch(BSTR name, IKSFieldPathBranch** branch) {
  if (!branch) return Error().Raise(E_POINTER);
  *branch = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> branches;
  HRESULT hr = get_Branches(&branches);
  if (FAILED(hr)) return hr;
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = name;  // borrowed
  VariantValue item;
  hr = branches->Item(key, item.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, branches.Get());
  if (item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) return Error().Raise(E_UNEXPECTED);
  IUnknown* found = item.Type() == VT_DISPATCH ? item.Get().pdispVal : item.Get().punkVal;
  return Error().Ask(found, IID_IKSFieldPathBranch, branch);
}

HRESULT CKSFieldPathLevel::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag != kBranchesTag) return S_OK;
  ComPtr<IKSObject> branch;
  HRESULT hr = ItemObject(item, &branch);
  BStr name;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(branch->GetInternalName(&name), branch.Get());
  ComPtr<IKSComplexLookupListLevel> mirror;
  if (SUCCEEDED(hr)) hr = GetMirror(&mirror);
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->get_Branches(&view), mirror.Get());
  ComPtr<IKSTableViewCollection> mirrorBranches;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &mirrorBranches);
  if (FAILED(hr)) return hr;
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = name.Get();  // borrowed
  hr = mirrorBranches->Remove(key);
  if (hr == KSOM_E_KEYNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  return Error().TakeOverFailure(hr, mirrorBranches.Get());
}

HRESULT CKSFieldPathLevel::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }

// ---- Folder types

HRESULT CKSFieldPathLevel::get_DisableNormalFolder(VARIANT_BOOL* disabled) {
  if (!disabled) return Error().Raise(E_POINTER);
  *disabled = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  if (ReadsAsBranchPoint()) return S_OK;
  return CKSFieldPathLevelContainer::get_DisableNormalFolder(disabled);
}

HRESULT CKSFieldPathLevel::put_DisableNormalFolder(VARIANT_BOOL disabled) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  if (ReadsAsBranchPoint()) return Error().Raise(KSEDM_E_CANNOT_CONTROL_FOLDERTYPE_ON_BRANCHPOINT);
  return CKSFieldPathLevelContainer::put_DisableNormalFolder(disabled);
}

HRESULT CKSFieldPathLevel::get_AvailableFolderTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  if (!Bound()) return NotBound();
  if (ReadsAsBranchPoint()) return S_OK;
  return CKSFieldPathLevelContainer::get_AvailableFolderTypes(types);
}

HRESULT CKSFieldPathLevel::get_AvailableFolderTypeLinks(IDispatch** links) {
  if (!links) return Error().Raise(E_POINTER);
  *links = nullptr;
  if (!Bound()) return NotBound();
  if (ReadsAsBranchPoint()) return S_OK;
  return CKSFieldPathLevelContainer::get_AvailableFolderTypeLinks(links);
}

HRESULT CKSFieldPathLevel::put_FolderType(IDispatch* folderType) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  HRESULT hr = GetPropertyBool(kIdsIsBranchPointProperty, &branchPoint);
  if (FAILED(hr)) return hr;
  if (branchPoint) return Error().Raise(KSEDM_E_CANNOT_CONTROL_FOLDERTYPE_ON_BRANCHPOINT);
  // The folder type's object-layer class is its unique child over the type-class link.
  ComPtr<IKSClass> cls;
  if (folderType) {
    ComPtr<IKSObject> typeObject;
    hr = KsGetPersistentObjectInterface(this, folderType, &typeObject);
    ComPtr<IKSObject> classObject;
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(typeObject->GetUniqueChild(kKsTypeClassLink, &classObject), typeObject.Get());
    }
    ComPtr<IDispatch> typed;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(classObject->GetTypedObject(&typed), classObject.Get());
    if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), IID_IKSClass, &cls);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  ComPtr<IKSComplexLookupListLevelEx> mirrorEx;
  if (SUCCEEDED(hr)) hr = Error().Ask(mirror.Get(), IID_IKSComplexLookupListLevelEx, &mirrorEx);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorEx->put_FolderClass(cls.Get()), mirrorEx.Get());
  return hr;
}

HRESULT CKSFieldPathLevel::get_FolderType(IDispatch** folderType) {
  if (!folderType) return Error().Raise(E_POINTER);
  *folderType = nullptr;
  if (!Bound()) return NotBound();
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  HRESULT hr = GetPropertyBool(kIdsIsBranchPointProperty, &branchPoint);
  if (FAILED(hr) || branchPoint) return hr;
  ComPtr<IKSComplexLookupListLevel> mirror;
  hr = GetMirror(&mirror);
  ComPtr<IKSComplexLookupListLevelEx> mirrorEx;
  if (SUCCEEDED(hr)) hr = Error().Ask(mirror.Get(), IID_IKSComplexLookupListLevelEx, &mirrorEx);
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorEx->get_FolderClass(&cls), mirrorEx.Get());
  if (FAILED(hr) || !cls) return hr;
  ComPtr<IKSObject> classObject;
  hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  ComPtr<IKSObject> typeObject;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(classObject->GetUniqueParent(kKsTypeClassLink, &typeObject), classObject.Get());
  }
  ComPtr<IDispatch> typed;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(typeObject->GetTypedObject(&typed), typeObject.Get());
  if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), kFolderTypeIid, reinterpret_cast<IUnknown**>(folderType));
  return hr;
}

HRESULT CKSFieldPathLevel::CanAssignProperty(IDispatch* def, LONG flag, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  if (!def) return Error().Raise(E_POINTER);
  ComPtr<DKSPropertyDef> typed;
  HRESULT hr = Error().Ask(def, IID_DKSPropertyDef, &typed);
  ComPtr<IKSComplexLookupListLevel> mirror;
  if (SUCCEEDED(hr)) hr = GetMirror(&mirror);
  ComPtr<IKSComplexLookupListLevelEx2> mirrorEx;
  if (SUCCEEDED(hr)) hr = Error().Ask(mirror.Get(), IID_IKSComplexLookupListLevelEx2, &mirrorEx);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorEx->CheckPropertyDef(typed.Get(), flag, allowed), mirrorEx.Get());
  return hr;
}

}  // namespace edm
