#include "CKSFieldPathLevelContainer.h"

#include "CKSFieldPathLevel.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathIds.h"
#include "KsModelIds.h"
#include "fieldpath/KsFieldPathIds.h"
#include "workflow/KsNewOwnedPart.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"
#include "workflow/KsWorkflowObjects.h"

#include <CKSCollectionEventSink.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

constexpr LONG kLevelsTag = 0;

VARIANT IndexVariant(LONG index) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = index;
  return v;
}

}  // namespace

CKSFieldPathLevelContainer::CKSFieldPathLevelContainer(UINT propertySetId, IUnknown* module, HRESULT notBound)
    : CKSEDMBase(static_cast<LONG>(propertySetId), module), notBound_(notBound) {}

void* CKSFieldPathLevelContainer::GetInterface(REFIID iid) {
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  if (iid == IID_IKSFieldPathFolderTypeAvailability) return static_cast<IKSFieldPathFolderTypeAvailability*>(this);
  return CKSEDMBase::GetInterface(iid);
}

// ---- Levels

HRESULT CKSFieldPathLevelContainer::CheckWrite() { return KsCheckConfigurationWrite(*this, notBound_); }

HRESULT CKSFieldPathLevelContainer::GuardList(IUnknown* list) { return KsGuardConfigurationList(*this, list); }

HRESULT CKSFieldPathLevelContainer::GetLevels(IKSTableViewCollection** levels) {
  if (!levels) return Error().Raise(E_INVALIDARG);
  *levels = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathLevelsLink, kKsFieldPathLevelOrderLink, IID_IKSFieldPathLevel,
                                 kIdsFieldPathLevelPropertySet, &collection);
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(Error(), kLevelsTag, IID_IKSFieldPathLevel, static_cast<IKSEventSinkHost*>(this),
                                  collection.Get());
  }
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (SUCCEEDED(hr)) *levels = collection.Detach();
  return hr;
}

HRESULT CKSFieldPathLevelContainer::GetLevel(BSTR name, IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (!Bound()) return NotBound();
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->FindChildByInternalName(kKsFieldPathLevelsLink, name, &child);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = child->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(typed.Get(), IID_IKSFieldPathLevel, level);
}

HRESULT CKSFieldPathLevelContainer::LastLevelIsBranchPoint(IKSTableViewCollection* levels, bool* branchPoint) {
  *branchPoint = false;
  LONG count = 0;
  HRESULT hr = levels->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, levels);
  if (count == 0) return S_OK;
  VariantValue last;
  hr = levels->Item(IndexVariant(count - 1), last.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, levels);
  if (last.Type() != VT_DISPATCH && last.Type() != VT_UNKNOWN) return Error().Raise(E_UNEXPECTED);
  IUnknown* item = last.Type() == VT_DISPATCH ? last.Get().pdispVal : last.Get().punkVal;
  ComPtr<IKSFieldPathLevel> level;
  hr = Error().Ask(item, IID_IKSFieldPathLevel, &level);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL flag = VARIANT_FALSE;
  hr = level->get_IsBranchPoint(&flag);
  if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
  *branchPoint = flag != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSFieldPathLevelContainer::AddLevel(BSTR name, LONG position, IKSFieldPathLevel** level) {
  if (!level) return Error().Raise(E_INVALIDARG);
  *level = nullptr;
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  ComPtr<IKSTableViewCollection> levels;
  HRESULT hr = GetLevels(&levels);
  if (FAILED(hr)) return hr;
  if (position == -1) {
    bool branchPoint = false;
    hr = LastLevelIsBranchPoint(levels.Get(), &branchPoint);
    if (FAILED(hr)) return hr;
    if (branchPoint) return Error().Raise(KSEDM_E_LASTLEVELISBRANCHPOINT);
  }
  ComPtr<IKSObject> object;
  hr = KsCreateObjectOfClass(*this, kIdsFieldPathLevelClass, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSFieldPathLevel> made;
  hr = CKSFieldPathLevel::CreateNew(Error(), Module(), object.Get(), PersistentObject(), name, &made);
  if (FAILED(hr)) return hr;
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = made.Get();  // borrowed
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  VARIANT before = position == -1 ? missing : IndexVariant(position);
  hr = levels->Add(item, missing, before, missing);
  if (FAILED(hr)) {
    hr = Error().TakeOver(hr, levels.Get());
  } else {
    hr = static_cast<CKSFieldPathLevel*>(made.Get())->AttachMirror(position, PersistentObject());
    if (FAILED(hr)) {
      CKSFieldPathLevel* typed = static_cast<CKSFieldPathLevel*>(made.Get());
      Error().AssignFrom(typed->Error());
      Error().Publish();
    }
  }
  if (FAILED(hr)) {
    // The level is half made (no mirror, or not in the chain): nothing of it may be stored.
    GetSection()->Abort();
    return hr;
  }
  *level = made.Detach();
  return S_OK;
}

// ---- The mirror

HRESULT CKSFieldPathLevelContainer::GetLevelsMirrorOf(CKSEDMBase& wrapper, IKSObject* container,
                                                      IDispatch** mirror) {
  *mirror = nullptr;
  ComPtr<IKSObject> object;
  HRESULT hr = container->GetUniqueChild(kKsFieldPathBranchMirrorLink, &object);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) hr = container->GetUniqueChild(kKsFieldPathListMirrorLink, &object);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, container);
  hr = object->GetTypedObject(mirror);
  return FAILED(hr) ? wrapper.Error().TakeOver(hr, object.Get()) : S_OK;
}

HRESULT CKSFieldPathLevelContainer::GetMirrorLevels(CKSEDMBase& wrapper, IDispatch* mirror,
                                                    IKSTableViewCollection** levels) {
  ComPtr<IDispatch> view;
  ComPtr<IKSComplexLookupList> list;
  HRESULT hr;
  if (SUCCEEDED(mirror->QueryInterface(IID_IKSComplexLookupList, reinterpret_cast<void**>(&list)))) {
    hr = wrapper.Error().TakeOverFailure(list->get_Levels(&view), list.Get());
  } else {
    ComPtr<IKSComplexLookupListBranch> branch;
    hr = wrapper.Error().Ask(mirror, IID_IKSComplexLookupListBranch, &branch);
    if (SUCCEEDED(hr)) hr = wrapper.Error().TakeOverFailure(branch->get_Levels(&view), branch.Get());
  }
  if (FAILED(hr)) return hr;
  return wrapper.Error().Ask(view.Get(), IID_IKSTableViewCollection, levels);
}

HRESULT CKSFieldPathLevelContainer::ItemObject(VARIANT* item, IKSObject** object) {
  const VARIANT* value = item;
  if (value && value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
  IUnknown* unknown = nullptr;
  if (value && (value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN)) {
    unknown = value->vt == VT_DISPATCH ? value->pdispVal : value->punkVal;
  } else if (value && (value->vt == (VT_BYREF | VT_DISPATCH) || value->vt == (VT_BYREF | VT_UNKNOWN))) {
    unknown = value->vt == (VT_BYREF | VT_DISPATCH) ? *value->ppdispVal : *value->ppunkVal;
  }
  if (!unknown) return Error().Raise(E_UNEXPECTED);
  return KsGetPersistentObjectInterface(this, unknown, object);
}

HRESULT CKSFieldPathLevelContainer::ReleaseLevelMapping(IDispatch* mirror) {
  // The folders are filed by the vault's definition (the meta store object's child); a vault without one has
  // nothing filed.
  ComPtr<IUnknown> store;
  HRESULT hr = GetMetaStoreObject(&store);
  ComPtr<IKSObject> storeObject;
  if (SUCCEEDED(hr)) hr = Error().Ask(store.Get(), IID_IKSObject, &storeObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> definition;
  hr = storeObject->GetUniqueChild(kKsFieldPathVaultDefinitionLink, &definition);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  ComPtr<IKSObject> list;
  if (SUCCEEDED(hr)) hr = definition->GetUniqueChild(kKsFieldPathListMirrorLink, &list);
  if (FAILED(hr)) return Error().TakeOver(hr, definition ? static_cast<IUnknown*>(definition.Get()) : storeObject.Get());
  ComPtr<IDispatch> typedList;
  hr = Error().TakeOverFailure(list->GetTypedObject(&typedList), list.Get());
  ComPtr<IKSComplexLookupList> lookup;
  if (SUCCEEDED(hr)) hr = Error().Ask(typedList.Get(), IID_IKSComplexLookupList, &lookup);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(lookup->DetachFolders(mirror), lookup.Get());
  return hr;
}

HRESULT CKSFieldPathLevelContainer::OnBeforeRemoveLevel(VARIANT* item) {
  ComPtr<IKSObject> level;
  HRESULT hr = ItemObject(item, &level);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> mirrorObject;
  hr = level->GetUniqueChild(kKsFieldPathLevelMirrorLink, &mirrorObject);
  if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
  ComPtr<IDispatch> mirror;
  hr = mirrorObject->GetTypedObject(&mirror);
  if (FAILED(hr)) return Error().TakeOver(hr, mirrorObject.Get());
  // The folders filed under the level become ordinary folders before the level goes.
  ComPtr<IKSComplexLookupListLevel> mirrorLevel;
  hr = Error().Ask(mirror.Get(), IID_IKSComplexLookupListLevel, &mirrorLevel);
  if (FAILED(hr)) return hr;
  ComPtr<DKSPropertyDef2> def;
  hr = mirrorLevel->get_PropertyDef(&def);
  if (FAILED(hr)) return Error().TakeOver(hr, mirrorLevel.Get());
  ComPtr<IDispatch> parent;
  hr = GetLevelsMirrorOf(*this, PersistentObject(), &parent);
  if (FAILED(hr)) return hr;
  if (def) {
    hr = ReleaseLevelMapping(mirror.Get());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IKSTableViewCollection> mirrorLevels;
  hr = GetMirrorLevels(*this, parent.Get(), &mirrorLevels);
  if (FAILED(hr)) return hr;
  BStr name;
  hr = level->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, level.Get());
  VARIANT key;
  key.vt = VT_BSTR;
  key.bstrVal = name.Get();  // borrowed
  hr = mirrorLevels->Remove(key);
  if (hr == KSOM_E_KEYNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  return Error().TakeOverFailure(hr, mirrorLevels.Get());
}

HRESULT CKSFieldPathLevelContainer::OnAfterMoveLevel(VARIANT* item, LONG from, VARIANT* to) {
  ComPtr<IKSObject> level;
  HRESULT hr = ItemObject(item, &level);
  ComPtr<IDispatch> typed;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(level->GetTypedObject(&typed), level.Get());
  ComPtr<IKSFieldPathLevel> face;
  if (SUCCEEDED(hr)) hr = Error().Ask(typed.Get(), IID_IKSFieldPathLevel, &face);
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(face->get_IsBranchPoint(&branchPoint), face.Get());
  if (SUCCEEDED(hr) && branchPoint) hr = Error().Raise(KSEDM_E_CANNOTMOVEBRANCHPOINT);
  LONG target = 0;
  if (SUCCEEDED(hr)) {
    VariantValue index;
    hr = to ? VariantChangeType(index.Ptr(), to, 0, VT_I4) : E_UNEXPECTED;
    if (FAILED(hr)) hr = Error().Raise(E_UNEXPECTED);
    target = index.Get().lVal;
  }
  ComPtr<IDispatch> parent;
  if (SUCCEEDED(hr)) hr = GetLevelsMirrorOf(*this, PersistentObject(), &parent);
  ComPtr<IKSTableViewCollection> mirrorLevels;
  if (SUCCEEDED(hr)) hr = GetMirrorLevels(*this, parent.Get(), &mirrorLevels);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(mirrorLevels->Move(IndexVariant(from), target - from),
                                                  mirrorLevels.Get());
  // A move the mirror does not repeat would file objects in another order than the container shows.
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// ---- IKSEventSinkHost

HRESULT CKSFieldPathLevelContainer::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSFieldPathLevelContainer::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag != kLevelsTag) return S_OK;
  return OnBeforeRemoveLevel(item);
}

HRESULT CKSFieldPathLevelContainer::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }

HRESULT CKSFieldPathLevelContainer::ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) {
  if (tag != kLevelsTag) return S_OK;
  return OnAfterMoveLevel(item, position, argument);
}

// ---- Folder types

HRESULT CKSFieldPathLevelContainer::get_DisableNormalFolder(VARIANT_BOOL* disabled) {
  if (!disabled) return Error().Raise(E_POINTER);
  return KsGetPartBool(*this, notBound_, kIdsDisableNormalFolderProperty, disabled);
}

HRESULT CKSFieldPathLevelContainer::put_DisableNormalFolder(VARIANT_BOOL disabled) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  return KsPutPartBool(*this, notBound_, kIdsDisableNormalFolderProperty, disabled);
}

HRESULT CKSFieldPathLevelContainer::get_AvailableFolderTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathFolderTypeLink, GUID_NULL, kFolderTypeIid,
                                 kIdsFolderTypePropertySet, &collection, 0);
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IDispatch, types);
}

HRESULT CKSFieldPathLevelContainer::get_AvailableFolderTypeLinks(IDispatch** links) {
  if (!links) return Error().Raise(E_POINTER);
  *links = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollection(*this, kKsFieldPathFolderTypeLink, GUID_NULL, IID_IUnknown,
                                 kIdsFolderTypePropertySet, &collection, 0);
  if (SUCCEEDED(hr)) hr = GuardList(collection.Get());
  if (FAILED(hr)) return hr;
  return Error().Ask(collection.Get(), IID_IDispatch, links);
}

}  // namespace edm
