#include "workflow/KsWorkflowPartNames.h"

#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSchema.h>

#include <string_view>

namespace edm {

namespace {

bool Bound(CKSEDMBase& part) { return part.GetSection() && part.PersistentObject(); }

}  // namespace

HRESULT KsGetPartName(CKSEDMBase& part, HRESULT notBound, BSTR* text) {
  if (!text) return part.Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.Error().TakeOverFailure(part.PersistentObject()->GetInternalName(text), part.PersistentObject());
}

HRESULT KsGetPartDisplayName(CKSEDMBase& part, HRESULT notBound, BSTR* text) {
  if (!text) return part.Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.Error().TakeOverFailure(part.PersistentObject()->GetDisplayName(text), part.PersistentObject());
}

HRESULT KsGetPartId(CKSEDMBase& part, HRESULT notBound, BSTR* text) {
  if (!text) return part.Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!Bound(part)) return part.Error().Raise(notBound);
  return part.Error().TakeOverFailure(part.PersistentObject()->GetIDText(text), part.PersistentObject());
}

HRESULT KsPutPartName(CKSEDMBase& part, HRESULT notBound, REFGUID siblingsLink, HRESULT clash, BSTR name) {
  if (!Bound(part)) return part.Error().Raise(notBound);
  IInternalKSObject2* object = part.PersistentObject();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = part.CheckNameUniqueUnvalidated(object, 1, &siblingsLink, text, clash);
  if (hr == clash) return part.Error().Raise(hr, 0, text);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = object->GetInternalName(&current);
  if (FAILED(hr)) return part.Error().TakeOver(hr, object);
  if (current.View() == std::u16string_view(text)) return S_OK;
  BStr newName(text);
  if (!newName.Get()) return part.Error().Raise(E_OUTOFMEMORY);
  hr = object->PutInternalName(newName.Get());
  if (FAILED(hr)) {
    part.GetSection()->Abort();  // nothing of a half-made change is kept
    return part.Error().TakeOver(hr, object);
  }
  return S_OK;
}

HRESULT KsPutPartDisplayName(CKSEDMBase& part, HRESULT notBound, REFGUID neighboursLink, HRESULT clash, BSTR name) {
  if (!Bound(part)) return part.Error().Raise(notBound);
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = part.Rename(1, &neighboursLink, text, clash, FALSE);
  // The clash is reported with the owner's name first; the message names only
  // the clashing name.
  return hr == clash ? part.Error().Raise(hr, 0, text) : hr;
}

HRESULT KsGetPartDefinition(CKSEDMBase& part, HRESULT notBound, REFGUID definitionLink, REFIID definitionIid,
                            IDispatch** definition) {
  if (!definition) return part.Error().Raise(E_POINTER);
  *definition = nullptr;
  if (!Bound(part)) return part.Error().Raise(notBound);
  ComPtr<IKSObject> parent;
  HRESULT hr = part.PersistentObject()->GetUniqueParent(definitionLink, &parent);
  if (FAILED(hr)) return part.Error().TakeOver(hr, part.PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = parent->GetTypedObject(&wrapper);
  if (FAILED(hr)) return part.Error().TakeOver(hr, parent.Get());
  return part.Error().Ask(wrapper.Get(), definitionIid, definition);
}

HRESULT KsGetPartClassId(CKSEDMBase& part, REFCLSID clsid, BSTR* text) {
  if (!text) return part.Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(clsid, buffer, 40)) return part.Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : part.Error().Raise(E_OUTOFMEMORY);
}

HRESULT KsBindEmbeddedList(CKSEDMBase& part, CKSEDMBase* embedded, IUnknown* section, IUnknown* object) {
  if (!embedded) return part.Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = embedded->InitPersist(section, object);
  if (FAILED(hr)) {
    part.Error().AssignFrom(embedded->Error());
    part.Error().Publish();
    return hr;
  }
  return S_OK;
}

}  // namespace edm
