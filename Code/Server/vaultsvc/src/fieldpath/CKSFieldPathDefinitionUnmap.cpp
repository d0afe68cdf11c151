// Unmapping a level: its folders become ordinary folders, its branches go, then the level and its mirror.
#include "CKSFieldPathDefinition.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

namespace edm {

HRESULT CKSFieldPathDefinition::CheckNotTemporary() {
  bool temporary = false;
  HRESULT hr = IsTemporary(&temporary);
  if (FAILED(hr)) return hr;
  return temporary ? Error().Raise(KSEDM_E_NOTALLOWEDONTEMPDEFINITION) : S_OK;
}

HRESULT CKSFieldPathDefinition::ContainerLevelsOf(IKSObject* level, IKSTableViewCollection** levels) {
  ComPtr<IKSObject> container;
  HRESULT hr = level->GetUniqueParent(kKsFieldPathLevelsLink, &container);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  ComPtr<IDispatch> typed;
  hr = container->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, container.Get());
  ComPtr<IKSFieldPathBranch> branch;
  if (SUCCEEDED(typed->QueryInterface(IID_IKSFieldPathBranch, reinterpret_cast<void**>(&branch)))) {
    return Error().TakeOverFailure(branch->get_Levels(levels), branch.Get());
  }
  ComPtr<IKSFieldPathDefinition> definition;
  hr = Error().Ask(typed.Get(), IID_IKSFieldPathDefinition, &definition);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(definition->get_Levels(levels), definition.Get());
  return hr;
}

HRESULT CKSFieldPathDefinition::RemoveBranchesOf(IKSFieldPathLevel* level) {
  ComPtr<IKSTableViewCollection> branches;
  HRESULT hr = level->get_Branches(&branches);
  if (FAILED(hr)) return Error().TakeOver(hr, level);
  LONG count = 0;
  hr = branches->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, branches.Get());
  VARIANT first;
  first.vt = VT_I4;
  first.lVal = 0;
  for (LONG i = 0; i < count; ++i) {
    hr = branches->Remove(first);
    if (FAILED(hr)) return Error().TakeOver(hr, branches.Get());
  }
  return S_OK;
}

HRESULT CKSFieldPathDefinition::UnmapLevel(IDispatch* level) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  if (!level) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckNotTemporary();
  if (FAILED(hr)) return hr;
  ComPtr<IKSFieldPathLevel> face;
  hr = Error().Ask(level, IID_IKSFieldPathLevel, &face);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, level, &object);
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(face->get_IsBranchPoint(&branchPoint), face.Get());
  LONG following = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetChildCount(kKsFieldPathLevelOrderLink, &following),
                                                  object.Get());
  if (FAILED(hr)) return hr;
  if (following > 0) return Error().Raise(KSEDM_E_CANNOTUNMAPINTERMEDIATELEVEL);
  // From here on the vault changes: a failure leaves nothing of the unmapping behind.
  ComPtr<IKSComplexLookupList2> list;
  hr = GetLookupList(&list);
  ComPtr<IKSObject> mirror;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(object->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirror), object.Get());
  }
  ComPtr<IDispatch> typedMirror;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirror->GetTypedObject(&typedMirror), mirror.Get());
  // A level without a property has no folders filed under it.
  ComPtr<IKSComplexLookupListLevel> mirrorLevel;
  if (SUCCEEDED(hr)) hr = Error().Ask(typedMirror.Get(), IID_IKSComplexLookupListLevel, &mirrorLevel);
  ComPtr<DKSPropertyDef2> def;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorLevel->get_PropertyDef(&def), mirrorLevel.Get());
  if (SUCCEEDED(hr) && def) hr = Error().TakeOverFailure(list->DetachFolders(typedMirror.Get()), list.Get());
  if (SUCCEEDED(hr) && branchPoint) hr = RemoveBranchesOf(face.Get());
  ComPtr<IKSTableViewCollection> levels;
  if (SUCCEEDED(hr)) hr = ContainerLevelsOf(object.Get(), &levels);
  BStr name;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetInternalName(&name), object.Get());
  if (SUCCEEDED(hr)) {
    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = name.Get();  // borrowed
    hr = Error().TakeOverFailure(levels->Remove(key), levels.Get());
  }
  LONG left = 0;
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(PersistentObject()->GetChildCount(kKsFieldPathLevelsLink, &left),
                                 PersistentObject());
  }
  if (SUCCEEDED(hr) && left == 0) {
    ComPtr<IDispatch> root;
    hr = Error().TakeOverFailure(list->get_RootFolder(&root), list.Get());
    ComPtr<IKSObject> rootObject;
    if (SUCCEEDED(hr) && root) hr = KsGetPersistentObjectInterface(this, root.Get(), &rootObject);
    if (SUCCEEDED(hr)) hr = SetLookupLinkRoleWildcard(*this, rootObject.Get(), false);
  }
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

}  // namespace edm
