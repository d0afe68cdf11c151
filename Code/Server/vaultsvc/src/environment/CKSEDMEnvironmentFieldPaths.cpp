// The vault's field-path definitions as the environment keeps them: the current definition, the temporary copy an
// administrator edits, and the look-up of the definition and level a folder is filed under.
//
// Making, copying and dropping definitions changes the vault's configuration: each needs the configuration right
// and a failure after the vault changed marks the section's transaction for rollback. Applying the temporary
// definition is CKSEDMEnvironmentFieldPathApply.cpp.
#include "environment/CKSEDMEnvironment.h"

#include "fieldpath/KsFieldPathMakers.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <objsrv/KsomObjectFaces.h>

#include <algorithm>
#include <vector>

namespace edm {

HRESULT CKSEDMEnvironment::ChildOrNone(IKSObject* parent, REFGUID link, IKSObject** child) {
  return KsUniqueLinked(Error(), parent, link, false, child);
}

HRESULT CKSEDMEnvironment::NeedFieldPathChange() {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (!PersistentObject() || !GetSection()) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  return NeedConfigurationRight();
}

// A new, empty definition below the environment over link.
HRESULT CKSEDMEnvironment::NewFieldPathDefinition(REFGUID link) {
  ComPtr<IKSClass> cls;
  HRESULT hr = GetMetaClass(kIdsFieldPathDefinitionClass, &cls);
  if (FAILED(hr)) return hr;
  IKSInternalSection* section = GetSection();
  ComPtr<IKSObject> object;
  hr = section->CreateObject(cls.Get(), 0, &object);
  if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  IInternalKSObject2* root = PersistentObject();
  ComPtr<IKSFieldPathDefinition3> made;
  hr = KsMakeFieldPathDefinition(Error(), Module(), object.Get(), root, nullptr, &made);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(root->AddRelation(nullptr, object.Get(), link, 1), root);
  return hr;
}

HRESULT CKSEDMEnvironment::CreateFieldPathDefinition() {
  HRESULT hr = NeedFieldPathChange();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> current;
  if (FAILED(hr = ChildOrNone(PersistentObject(), kKsCurrentFieldPathDefinitionLink, &current))) return hr;
  if (current) return Error().Raise(KSEDM_E_FIELDPATHDEFINITIONALREADYEXISTS);
  hr = NewFieldPathDefinition(kKsCurrentFieldPathDefinitionLink);
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The temporary definition leaves the environment together with the environment's link to its root item.
HRESULT CKSEDMEnvironment::DropTemporaryFieldPathDefinition() {
  IInternalKSObject2* root = PersistentObject();
  ComPtr<IKSObject> temporary;
  HRESULT hr = ChildOrNone(root, kKsTemporaryFieldPathDefinitionLink, &temporary);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // none: nothing to drop
  ComPtr<IKSObject> item;
  if (FAILED(hr = ChildOrNone(temporary.Get(), kKsFieldPathListMirrorLink, &item))) return hr;
  if (item) {
    GUID itemId{};
    std::vector<GUID> held;
    hr = item->GetID(&itemId);
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    if (FAILED(hr = KsLinkedIds(Error(), root, kKsFieldPathRootItemLink, false, &held))) return hr;
    if (std::find(held.begin(), held.end(), itemId) != held.end()) {
      hr = root->RemoveChild(item.Get(), kKsFieldPathRootItemLink);
      if (FAILED(hr)) return Error().TakeOver(hr, root);
    }
  }
  return Error().TakeOverFailure(root->RemoveChild(temporary.Get(), kKsTemporaryFieldPathDefinitionLink), root);
}

HRESULT CKSEDMEnvironment::RemoveTemporaryFieldPathDefinition() {
  HRESULT hr = NeedFieldPathChange();
  if (FAILED(hr)) return hr;
  hr = DropTemporaryFieldPathDefinition();
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::CreateTemporaryFieldPathDefinition() {
  HRESULT hr = NeedFieldPathChange();
  if (FAILED(hr)) return hr;
  hr = DropTemporaryFieldPathDefinition();
  IInternalKSObject2* root = PersistentObject();
  ComPtr<IKSObject> current;
  if (SUCCEEDED(hr)) hr = ChildOrNone(root, kKsCurrentFieldPathDefinitionLink, &current);
  if (SUCCEEDED(hr) && !current) hr = NewFieldPathDefinition(kKsTemporaryFieldPathDefinitionLink);
  if (SUCCEEDED(hr) && current) hr = CopyFieldPathDefinition(current.Get());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The copy of the current definition, with what it owns, becomes the temporary one; the environment keeps its
// root item as it keeps the current one's.
HRESULT CKSEDMEnvironment::CopyFieldPathDefinition(IKSObject* current) {
  ComPtr<IKSObject2> copier;
  HRESULT hr = Error().Ask(current, IID_IKSObject2, copier.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> copy;
  hr = copier->CopyInContextEx(&copy);
  if (SUCCEEDED(hr) && !copy) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, current);
  IInternalKSObject2* root = PersistentObject();
  hr = root->AddRelation(nullptr, copy.Get(), kKsTemporaryFieldPathDefinitionLink, 1);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  ComPtr<IKSObject> item;
  if (FAILED(hr = ChildOrNone(copy.Get(), kKsFieldPathListMirrorLink, &item))) return hr;
  if (!item) return S_OK;
  return Error().TakeOverFailure(root->AddRelation(nullptr, item.Get(), kKsFieldPathRootItemLink, 0), root);
}

// ---- The definition and level a folder is filed under

HRESULT CKSEDMEnvironment::FolderParentItem(IDispatch* folder, IKSObject** item) {
  *item = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> folderObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(this, folder, &folderObject))) return hr;
  return KsUniqueLinked(Error(), folderObject.Get(), kKsFieldPathParentLink, true, item);
}

HRESULT CKSEDMEnvironment::UniqueParent(IKSObject* object, REFGUID link, IKSObject** parent) {
  HRESULT hr = object->GetUniqueParent(link, parent);
  if (SUCCEEDED(hr) && !*parent) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, object) : S_OK;
}

HRESULT CKSEDMEnvironment::GetFolderFieldPathDefinition(IDispatch* folder, IDispatch** definition) {
  if (!folder || !definition) return Error().Raise(E_INVALIDARG);
  *definition = nullptr;
  ComPtr<IKSObject> item, owner, object;
  HRESULT hr = FolderParentItem(folder, &item);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // not filed under a definition: none
  if (FAILED(hr = UniqueParent(item.Get(), kKsFieldPathDefinitionLink, &owner))) return hr;
  if (FAILED(hr = UniqueParent(owner.Get(), kKsFieldPathListMirrorLink, &object))) return hr;
  ComPtr<IKSFieldPathDefinition3> made;
  if (FAILED(hr = KsCreateFieldPathDefinition(Module(), &made))) return Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  hr = Error().Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->InitializeObject(GetSection(), object.Get()), persist.Get());
  if (SUCCEEDED(hr)) *definition = made.Detach();
  return hr;
}

HRESULT CKSEDMEnvironment::GetFolderFieldPathLevel(IDispatch* folder, IDispatch** level) {
  if (!folder || !level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  ComPtr<IKSObject> item, object;
  HRESULT hr = FolderParentItem(folder, &item);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;  // not mapped: none
  if (FAILED(hr = UniqueParent(item.Get(), kKsFieldPathLevelMirrorLink, &object))) return hr;
  ComPtr<IKSFieldPathLevel> made;
  if (FAILED(hr = KsCreateFieldPathLevel(Module(), &made))) return Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  hr = Error().Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->InitializeObject(GetSection(), object.Get()), persist.Get());
  if (SUCCEEDED(hr)) *level = made.Detach();
  return hr;
}

}  // namespace edm
