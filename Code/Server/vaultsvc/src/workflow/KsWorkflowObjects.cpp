#include "workflow/KsWorkflowObjects.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmStrings.h"
#include "privileges/KsConfigurationChange.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT KsOpenOwnedObject(CKSEDMBase& owner, const OLECHAR* idText, REFGUID linkClass, REFIID iid, void** out) {
  if (!out) return owner.Error().Raise(E_POINTER);
  *out = nullptr;
  if (!idText) return owner.Error().Raise(E_INVALIDARG);
  IKSInternalSection* section = owner.GetSection();
  IInternalKSObject2* parent = owner.PersistentObject();
  if (!section || !parent) return owner.Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = section->IdFromString(idText, &id);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = section->OpenObject(id, &object);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, section);
  LONG isChild = 0;
  hr = parent->HasChild(object.Get(), linkClass, &isChild);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, parent);
  if (!isChild) return owner.Error().Raise(KSOM_E_OBJECTNOTFOUND);
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return owner.Error().TakeOver(hr, object.Get());
  return owner.Error().Ask(wrapper.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

HRESULT KsOwnedCollection(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                          UINT propertySetId, IKSTableViewCollection** out, LONG linkOption, LONG fillOption) {
  return KsOwnedCollectionNamed(owner, linkClass, orderLink, itemIid, KsLoadStringCached(propertySetId), out,
                                linkOption, fillOption);
}

HRESULT KsConfigurationCollection(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                                  UINT propertySetId, IKSTableViewCollection** out, LONG linkOption,
                                  LONG fillOption) {
  ComPtr<IKSTableViewCollection> list;
  HRESULT hr = KsOwnedCollection(owner, linkClass, orderLink, itemIid, propertySetId, &list, linkOption, fillOption);
  if (SUCCEEDED(hr)) hr = KsGuardConfigurationList(owner, list.Get());
  if (SUCCEEDED(hr)) *out = list.Detach();
  return hr;
}

HRESULT KsOwnedCollectionNamed(CKSEDMBase& owner, REFGUID linkClass, REFGUID orderLink, REFIID itemIid,
                               const OLECHAR* propertySet, IKSTableViewCollection** out, LONG linkOption,
                               LONG fillOption) {
  if (!out) return owner.Error().Raise(E_POINTER);
  *out = nullptr;
  if (!owner.PersistentObject()) return owner.Error().Raise(E_UNEXPECTED);
  return KsChildCollection(owner, owner.PersistentObject(), linkClass, orderLink, itemIid, propertySet, out,
                           linkOption, fillOption);
}

HRESULT KsChildCollection(CKSEDMBase& asker, IInternalKSObject2* parent, REFGUID linkClass, REFGUID orderLink,
                          REFIID itemIid, const OLECHAR* propertySet, IKSTableViewCollection** out, LONG linkOption,
                          LONG fillOption) {
  if (!out) return asker.Error().Raise(E_POINTER);
  *out = nullptr;
  IKSInternalSection* section = asker.GetSection();
  if (!section || !parent) return asker.Error().Raise(E_UNEXPECTED);
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return asker.Error().TakeOver(hr, section);
  ComPtr<IKSPropertySet> columns;
  BStr setName(propertySet);
  hr = metaStore->GetPropertySet(setName.Get(), &columns);
  if (FAILED(hr)) return asker.Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> view;
  hr = parent->GetChildrenTable(linkClass, orderLink, itemIid, linkOption, columns.Get(), fillOption, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return asker.Error().TakeOver(hr, parent);
  return asker.Error().Ask(view.Get(), IID_IKSTableViewCollection, out);
}

HRESULT KsAddToOwnedCollection(CKSEDMBase& owner, IKSTableViewCollection* collection, IDispatch* item,
                               LONG position) {
  VARIANT added;
  added.vt = VT_DISPATCH;
  added.pdispVal = item;  // borrowed
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  VARIANT before = none;
  if (position >= 0) {
    before.vt = VT_I4;
    before.lVal = position;
  }
  HRESULT hr = collection->Add(added, none, before, none);
  return FAILED(hr) ? owner.Error().TakeOver(hr, collection) : S_OK;
}

HRESULT KsRemoveFromOwnedCollection(CKSEDMBase& owner, IKSTableViewCollection* collection, const OLECHAR* key) {
  VariantValue position;
  position.Ptr()->vt = VT_I4;
  HRESULT hr = collection->IndexOf(VariantValue(key).Get(), &position.Ptr()->lVal);
  if (SUCCEEDED(hr)) hr = collection->Remove(position.Get());
  return FAILED(hr) ? owner.Error().TakeOver(hr, collection) : S_OK;
}

}  // namespace edm
