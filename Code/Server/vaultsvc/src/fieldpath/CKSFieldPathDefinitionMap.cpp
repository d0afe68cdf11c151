// Mapping existing folders onto the definition: a folder below the root (or below a mapped folder) and a property
// make a new level, and the object layer files the folder and the folders beside it as values of that level.
#include "CKSFieldPathDefinition.h"

#include "CKSFieldPathBranch.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

namespace edm {

namespace {

constexpr OLECHAR kFieldPathMark[] = u"__COMPLEXLOOKUPVALUELINKROLE";

}  // namespace

struct CKSFieldPathDefinition::MapPlace {
  ComPtr<IKSObject> folder;
  // Exactly one of them receives the new level: the definition itself (neither set), a branch, or W's container.
  ComPtr<IKSFieldPathBranch> branch;
  ComPtr<IKSFieldPathLevel> controlling;  // W: the level of the folder's parent (null below the root)
  bool underRoot = false;
  bool controllingIsBranchPoint = false;
};

HRESULT CKSFieldPathDefinition::IsMarked(IKSObject* object, bool* marked) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  VariantValue mark;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(extended->GetAttribute(BStr(kFieldPathMark).Get(), mark.Ptr()), extended.Get());
  }
  *marked = SUCCEEDED(hr) && mark.Type() == VT_BSTR && mark.Get().bstrVal && mark.Get().bstrVal[0];
  return hr;
}

HRESULT CKSFieldPathDefinition::LevelOfFolder(IKSObject* folder, IKSFieldPathLevel** level) {
  *level = nullptr;
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = Error().Ask(folder, IID_IKSExtendedObject, &extended);
  VariantValue mark;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(extended->GetAttribute(BStr(kFieldPathMark).Get(), mark.Ptr()), extended.Get());
  }
  if (FAILED(hr)) return hr;
  if (mark.Type() != VT_BSTR || !mark.Get().bstrVal || mark.Get().bstrVal[0] == u'*' || !mark.Get().bstrVal[0]) {
    return S_OK;  // the root folder, or no folder of the structure
  }
  GUID property{};
  hr = GetSection()->IdFromString(mark.Get().bstrVal, &property);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObject> mirror;
  hr = folder->GetUniqueChild(property, &mirror);
  if (FAILED(hr)) return Error().TakeOver(hr, folder);
  ComPtr<IKSObject> owner;
  hr = mirror->GetUniqueParent(kKsFieldPathLevelMirrorLink, &owner);
  if (FAILED(hr)) return Error().TakeOver(hr, mirror.Get());
  ComPtr<IDispatch> typed;
  hr = owner->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, owner.Get());
  return Error().Ask(typed.Get(), IID_IKSFieldPathLevel, level);
}

HRESULT CKSFieldPathDefinition::FindMapPlace(IDispatch* folder, IDispatch* def, LONG branchPoint, MapPlace& place) {
  if (!folder || !def || (branchPoint != 0 && branchPoint != 1)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckNotTemporary();
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, folder, &place.folder);
  bool marked = false;
  if (SUCCEEDED(hr)) hr = IsMarked(place.folder.Get(), &marked);
  if (FAILED(hr)) return hr;
  if (marked) return Error().Raise(KSEDM_E_FOLDERALREADYMAPPED);
  ComPtr<IKSObject> parent;
  hr = place.folder->GetUniqueParent(kKsFolderContainmentLink, &parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) return Error().Raise(KSEDM_E_CANNOTMAPROOTFOLDER);
  if (FAILED(hr)) return Error().TakeOver(hr, place.folder.Get());
  hr = LevelOfFolder(parent.Get(), &place.controlling);
  if (FAILED(hr)) return hr;
  if (!place.controlling) {
    ComPtr<IKSComplexLookupList2> list;
    hr = GetLookupList(&list);
    ComPtr<IDispatch> root;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->get_RootFolder(&root), list.Get());
    ComPtr<IKSObject> rootObject;
    if (SUCCEEDED(hr) && root) hr = KsGetPersistentObjectInterface(this, root.Get(), &rootObject);
    if (FAILED(hr)) return hr;
    GUID rootId{}, parentId{};
    if (rootObject && SUCCEEDED(rootObject->GetID(&rootId)) && SUCCEEDED(parent->GetID(&parentId)) &&
        rootId == parentId) {
      // The root's sub-folders are the first level's values: once there is a first level, a level appended for
      // one of them would stand at the wrong depth of the tree.
      LONG levels = 0;
      hr = PersistentObject()->GetChildCount(kKsFieldPathLevelsLink, &levels);
      if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
      if (levels > 0) return Error().Raise(KSEDM_E_CANNOTMAPINTERMEDIATELEVEL);
      place.underRoot = true;
      return S_OK;
    }
    return Error().Raise(KSEDM_E_PARENTFOLDERNOTMAPPED);
  }
  ComPtr<IKSFieldPathLevel> next;
  hr = place.controlling->get_NextLevel(&next);
  if (FAILED(hr)) return Error().TakeOver(hr, place.controlling.Get());
  if (next) return Error().Raise(KSEDM_E_CANNOTMAPINTERMEDIATELEVEL);
  VARIANT_BOOL isBranchPoint = VARIANT_FALSE;
  hr = place.controlling->get_IsBranchPoint(&isBranchPoint);
  if (FAILED(hr)) return Error().TakeOver(hr, place.controlling.Get());
  place.controllingIsBranchPoint = isBranchPoint != VARIANT_FALSE;
  if (isBranchPoint) {
    BStr name;
    hr = parent->GetDisplayName(&name);
    if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
    hr = place.controlling->get_Branch(name.Get(), &place.branch);
    if (FAILED(hr)) return Error().TakeOver(hr, place.controlling.Get());
    ComPtr<IKSObject> branchObject;
    hr = KsGetPersistentObjectInterface(this, place.branch.Get(), &branchObject);
    LONG levels = 0;
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(branchObject->GetChildCount(kKsFieldPathLevelsLink, &levels), branchObject.Get());
    }
    if (FAILED(hr)) return hr;
    if (levels > 0) return Error().Raise(KSEDM_E_CANNOTMAPINTERMEDIATELEVEL);
    return S_OK;
  }
  hr = place.controlling->get_ParentBranch(&place.branch);
  return FAILED(hr) ? Error().TakeOver(hr, place.controlling.Get()) : S_OK;
}

HRESULT CKSFieldPathDefinition::CanMapFolder(IDispatch* folder, IDispatch* def, LONG branchPoint,
                                             VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  MapPlace place;
  HRESULT hr = FindMapPlace(folder, def, branchPoint, place);
  if (FAILED(hr)) return hr;
  if (place.underRoot) {
    *allowed = VARIANT_TRUE;
    return S_OK;
  }
  // The property must not be bound already on the way to the new level.
  hr = place.controlling->CanAssignProperty(def, place.controllingIsBranchPoint ? 1 : 0, allowed);
  return FAILED(hr) ? Error().TakeOver(hr, place.controlling.Get()) : hr;
}

HRESULT CKSFieldPathDefinition::ConfigureMappedLevel(IKSFieldPathLevel* level, IDispatch* def, LONG branchPoint) {
  HRESULT hr = branchPoint ? level->put_IsBranchPoint(VARIANT_TRUE) : S_OK;
  if (SUCCEEDED(hr)) hr = level->put_PropertyDef(def);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  ComPtr<IKSObject> levelObject, mirror, defObject;
  hr = KsGetPersistentObjectInterface(this, level, &levelObject);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(levelObject->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirror), levelObject.Get());
  }
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, def, &defObject);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(mirror->AddRelation(nullptr, defObject.Get(), kKsFieldPathParentLink, 0),
                                 mirror.Get());
  }
  ComPtr<DKSPropertyDef2> typedDef;
  if (SUCCEEDED(hr)) hr = Error().Ask(def, IID_DKSPropertyDef2, &typedDef);
  BStr shown;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(typedDef->get_DisplayName(&shown), typedDef.Get());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->put_DisplayName(shown.Get()), level);
  return hr;
}

HRESULT CKSFieldPathDefinition::AdoptMirrorBranches(IKSFieldPathLevel* level) {
  // The object layer made one complex branch per folder name; the level gets one branch over each, in order.
  ComPtr<IKSObject> levelObject, mirrorObject;
  HRESULT hr = KsGetPersistentObjectInterface(this, level, &levelObject);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(levelObject->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirrorObject),
                                 levelObject.Get());
  }
  ComPtr<IDispatch> typed;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorObject->GetTypedObject(&typed), mirrorObject.Get());
  ComPtr<IKSComplexLookupListLevel> mirror;
  if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), IID_IKSComplexLookupListLevel, &mirror);
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->get_Branches(&view), mirror.Get());
  ComPtr<IKSTableViewCollectionBase> mirrorBranches;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, &mirrorBranches);
  ComPtr<IKSTableViewCollection> branches;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->get_Branches(&branches), level);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorBranches->get_Count(&count), mirrorBranches.Get());
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = i;
    VariantValue item;
    hr = Error().TakeOverFailure(mirrorBranches->Item(index, item.Ptr()), mirrorBranches.Get());
    if (SUCCEEDED(hr) && item.Type() != VT_DISPATCH) hr = Error().Raise(E_UNEXPECTED);
    ComPtr<IKSObject> complexBranch;
    if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, item.Get().pdispVal, &complexBranch);
    BStr name;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(complexBranch->GetInternalName(&name), complexBranch.Get());
    ComPtr<IKSObject> object;
    if (SUCCEEDED(hr)) hr = KsCreateObjectOfClass(*this, kIdsFieldPathBranchClass, &object);
    ComPtr<IKSFieldPathBranch> made;
    if (SUCCEEDED(hr)) {
      hr = CKSFieldPathBranch::CreateNew(Error(), Module(), object.Get(), levelObject.Get(), name.Get(), &made);
    }
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(object->AddRelation(nullptr, complexBranch.Get(), kKsFieldPathBranchMirrorLink, 1),
                                   object.Get());
    }
    if (SUCCEEDED(hr)) hr = KsAddToOwnedCollection(*this, branches.Get(), made.Get(), -1);
  }
  return hr;
}

HRESULT CKSFieldPathDefinition::MapFolder(IDispatch* folder, IDispatch* def, LONG branchPoint,
                                          IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  MapPlace place;
  HRESULT hr = FindMapPlace(folder, def, branchPoint, place);
  if (FAILED(hr)) return hr;
  // From here on the vault changes: a failure leaves nothing of the mapping behind.
  ComPtr<IKSFieldPathLevel> made;
  if (place.branch) {
    hr = place.branch->AddLevel(nullptr, -1, &made);
    if (FAILED(hr)) Error().TakeOver(hr, place.branch.Get());
  } else {
    hr = AddLevel(nullptr, -1, &made);
  }
  if (SUCCEEDED(hr)) hr = ConfigureMappedLevel(made.Get(), def, branchPoint);
  ComPtr<IKSComplexLookupList2> list;
  if (SUCCEEDED(hr)) hr = GetLookupList(&list);
  ComPtr<IDispatch> root;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(list->get_RootFolder(&root), list.Get());
  ComPtr<IKSObject> rootObject;
  if (SUCCEEDED(hr) && root) hr = KsGetPersistentObjectInterface(this, root.Get(), &rootObject);
  if (SUCCEEDED(hr)) hr = SetLookupLinkRoleWildcard(*this, rootObject.Get(), true);
  ComPtr<IKSObject> levelObject, mirror;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, made.Get(), &levelObject);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(levelObject->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirror), levelObject.Get());
  }
  ComPtr<IDispatch> typedMirror;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->GetTypedObject(&typedMirror), mirror.Get());
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(list->AttachFolders(place.folder.Get(), typedMirror.Get()), list.Get());
  }
  if (SUCCEEDED(hr) && branchPoint) hr = AdoptMirrorBranches(made.Get());
  if (FAILED(hr)) {
    GetSection()->Abort();
    return hr;
  }
  *level = made.Detach();
  return S_OK;
}

}  // namespace edm
