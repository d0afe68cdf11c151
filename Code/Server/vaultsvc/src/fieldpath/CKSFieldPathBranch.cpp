#include "CKSFieldPathBranch.h"

#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsWorkflowObjects.h"
#include "workflow/KsWorkflowPartNames.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <objsrv/KsomErrors.h>

#include <iterator>
#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_FIELDPATHBRANCHNOTINITIALIZED;
constexpr UINT kIdsDocumentTypePropertySet = 1405;  // "KSDocumentTypePropertySet"

}  // namespace

CKSFieldPathBranch::CKSFieldPathBranch(IUnknown* module)
    : CKSFieldPathLevelContainer(kIdsFieldPathBranchPropertySet, module, kNotBound) {
  InitModelClass(IID_IKSFieldPathBranch, static_cast<IKSFieldPathBranch*>(this));
}

CKSFieldPathBranch::~CKSFieldPathBranch() { mirror_.Reset(); }

void* CKSFieldPathBranch::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFieldPathBranch) {
    return static_cast<IKSFieldPathBranch*>(this);
  }
  return CKSFieldPathLevelContainer::GetInterface(iid);
}

HRESULT CKSFieldPathBranch::CreateInstanceDirect(IUnknown* module, IKSFieldPathBranch** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSFieldPathBranch(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSFieldPathBranch::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* level,
                                      const OLECHAR* name, IKSFieldPathBranch** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSFieldPathBranch> made;
  made.Attach(new (std::nothrow) CKSFieldPathBranch(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_FIELDPATHBRANCHALREADYEXISTS, kIdsBranchBaseName, kIdsBranchDisplayBaseName,
                          kKsFieldPathBranchesLink, level);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSFieldPathBranch*>(made.Detach());
  return S_OK;
}

HRESULT CKSFieldPathBranch::GetClassID(BSTR* text) { return KsGetPartClassId(*this, CLSID_KSFieldPathBranch, text); }

// ---- The mirror

HRESULT CKSFieldPathBranch::AttachMirror(IKSObject* level) {
  ComPtr<IKSObject> levelMirrorObject;
  HRESULT hr = level->GetUniqueChild(kKsFieldPathLevelMirrorLink, &levelMirrorObject);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  ComPtr<IDispatch> typed;
  hr = levelMirrorObject->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, levelMirrorObject.Get());
  ComPtr<IKSComplexLookupListLevel> levelMirror;
  hr = Error().Ask(typed.Get(), IID_IKSComplexLookupListLevel, &levelMirror);
  if (FAILED(hr)) return hr;
  BStr name, displayName;
  hr = PersistentObject()->GetInternalName(&name);
  if (SUCCEEDED(hr)) hr = PersistentObject()->GetDisplayName(&displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSComplexLookupListBranch> mirror;
  hr = Error().TakeOverFailure(levelMirror->AddBranch(name.Get(), &mirror), levelMirror.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->put_DisplayName(displayName.Get()), mirror.Get());
  ComPtr<IKSObject> mirrorObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, mirror.Get(), &mirrorObject);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, mirrorObject.Get(), kKsFieldPathBranchMirrorLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  mirror_ = mirror;
  return S_OK;
}

HRESULT CKSFieldPathBranch::GetMirror(IKSComplexLookupListBranch** mirror) {
  if (!mirror_) {
    ComPtr<IKSObject> object;
    HRESULT hr = PersistentObject()->GetUniqueChild(kKsFieldPathBranchMirrorLink, &object);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = object->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    hr = Error().Ask(typed.Get(), IID_IKSComplexLookupListBranch, mirror_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  *mirror = ComPtr<IKSComplexLookupListBranch>(mirror_).Detach();
  return S_OK;
}

// ---- Names

HRESULT CKSFieldPathBranch::get_Name(BSTR* name) { return KsGetPartName(*this, kNotBound, name); }
HRESULT CKSFieldPathBranch::get_DisplayName(BSTR* name) { return KsGetPartDisplayName(*this, kNotBound, name); }
HRESULT CKSFieldPathBranch::get_ID(BSTR* id) { return KsGetPartId(*this, kNotBound, id); }

HRESULT CKSFieldPathBranch::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  const OLECHAR* text = name ? name : u"";
  const GUID siblings[] = {kKsFieldPathBranchesLink, kKsFieldPathBranchLink};
  HRESULT hr = CheckNameUnique(PersistentObject(), static_cast<LONG>(std::size(siblings)), siblings, text,
                               KSEDM_E_FIELDPATHBRANCHALREADYEXISTS);
  if (hr == KSEDM_E_FIELDPATHBRANCHALREADYEXISTS || hr == KSOM_E_INVALIDNAME) {
    return Error().Raise(KSEDM_E_FIELDPATHBRANCHALREADYEXISTS, 0, text);
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupListBranch> mirror;
  hr = GetMirror(&mirror);
  if (FAILED(hr)) return hr;
  BStr value(text);
  hr = PersistentObject()->PutDisplayName(value.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = Error().TakeOverFailure(mirror->put_DisplayName(value.Get()), mirror.Get());
  if (SUCCEEDED(hr)) hr = RenameFolders(mirror.Get(), value.Get());
  // The branch, its mirror and its folders carry one name (the object layer files folders by the mirror's): a
  // rename that stops halfway is not kept.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSFieldPathBranch::RenameFolders(IKSComplexLookupListBranch* mirror, BSTR name) {
  // The folders filed under the branch link to its mirror over the branch link.
  ComPtr<IKSObject> mirrorObject;
  HRESULT hr = KsGetPersistentObjectInterface(this, mirror, &mirrorObject);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = mirrorObject->EnumParents(kKsFieldPathBranchLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, mirrorObject.Get());
  KSLINK link{};
  ULONG got = 0;
  while ((hr = links->Next(1, &link, &got)) == S_OK && got == 1) {
    ComPtr<IKSObject> folder;
    HRESULT step = GetSection()->OpenObject(link.parentId, &folder);
    if (FAILED(step)) return Error().TakeOver(step, GetSection());
    step = folder->PutDisplayName(name);
    if (FAILED(step)) return Error().TakeOver(step, folder.Get());
  }
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

// ---- Settings

HRESULT CKSFieldPathBranch::get_IconIndex(LONG* icon) {
  return KsGetPartLong(*this, kNotBound, kIdsBranchIconIndexProperty, icon);
}

HRESULT CKSFieldPathBranch::put_IconIndex(LONG icon) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsBranchIconIndexProperty, icon);
}

HRESULT CKSFieldPathBranch::get_DocumentTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_INVALIDARG);
  *types = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathBranchDocumentTypeLink, GUID_NULL, kKsDocumentTypeIid,
                                 kIdsDocumentTypePropertySet, &collection, 0);
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IDispatch, types);
}

// ---- Levels

HRESULT CKSFieldPathBranch::get_Levels(IKSTableViewCollection** levels) { return GetLevels(levels); }

HRESULT CKSFieldPathBranch::AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level) {
  return CKSFieldPathLevelContainer::AddLevel(name, position, level);
}

HRESULT CKSFieldPathBranch::get_Level(BSTR name, IKSFieldPathLevel** level) { return GetLevel(name, level); }

HRESULT CKSFieldPathBranch::get_ParentLevel(IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> parent;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsFieldPathBranchesLink, &parent);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = parent->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  return Error().Ask(typed.Get(), IID_IKSFieldPathLevel, level);
}

}  // namespace edm
