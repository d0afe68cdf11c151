#include "KsLinkRoles.h"

#include "CKSError.h"
#include "KsModelIds.h"
#include "KsObjectId.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

namespace {

std::u16string IdText(REFGUID id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

// Reads path on object into *value, which must come back as a text.
HRESULT ReadText(CKSError& error, IUnknown* object, const std::u16string& path, VARIANT* value) {
  ComPtr<IKSExtendedObject> typed;
  HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BStr name(path);
  if (!name.Get()) return error.Raise(E_OUTOFMEMORY);
  hr = typed->GetAttribute(name.Get(), value);
  if (FAILED(hr)) return error.TakeOver(hr, typed.Get());
  if (value->vt != VT_BSTR) return error.Raise(E_UNEXPECTED);
  return hr;
}

// One role read on object: through the definition link when viaLink (object is not the definition itself).
HRESULT ReadRole(CKSError& error, IUnknown* object, bool viaLink, bool objectRole, KsLinkRolePath rolePath,
                 VARIANT* value) {
  std::u16string path;
  HRESULT hr = rolePath(error, objectRole, &path);
  if (FAILED(hr)) return hr;
  if (viaLink) path = u"*" + IdText(kKsFieldPathDefinitionLink) + u"%." + path;
  return ReadText(error, object, path, value);
}

}  // namespace

HRESULT KsGetUniqueParentOrNone(CKSError& error, IUnknown* object, REFGUID linkKind, IUnknown** parent) {
  if (!parent) return error.Raise(E_POINTER);
  *parent = nullptr;
  if (!object) return error.Raise(E_INVALIDARG);
  ComPtr<IKSObject2> ksObject;
  HRESULT hr = object->QueryInterface(IID_IKSObject2, reinterpret_cast<void**>(&ksObject));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  ComPtr<IKSObject> found;
  hr = ksObject->GetUniqueParentEx(linkKind, &found);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    error.ClearErrorInfo();  // no parent or several: the caller is told none
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, ksObject.Get());
  *parent = found.Detach();  // handed to the caller
  return hr;
}

HRESULT KsReadLinkRoles(CKSError& error, IUnknown* object, BOOL isDefinition, IUnknown** definition,
                        VARIANT* valuesRole, VARIANT* objectRole, KsLinkRolePath rolePath) {
  if (definition) *definition = nullptr;
  if (valuesRole) VariantInit(valuesRole);
  if (objectRole) VariantInit(objectRole);
  if (!object) return error.Raise(E_INVALIDARG);
  ComPtr<IUnknown> owned;
  IUnknown* on = object;
  bool viaLink = false;
  HRESULT hr = S_OK;
  if (!isDefinition && definition) {
    hr = KsGetUniqueParentOrNone(error, object, kKsFieldPathDefinitionLink, &owned);
    if (SUCCEEDED(hr) && !owned) hr = error.Raise(KSOM_E_CANNOTGETUNIQUEPARENT);
    on = owned.Get();
  } else if (!isDefinition) {
    viaLink = true;
  }
  // Read into values of our own, handed out only when both reads succeed.
  VariantValue objectValue;
  VariantValue valuesValue;
  if (SUCCEEDED(hr) && objectRole) hr = ReadRole(error, on, viaLink, true, rolePath, objectValue.Ptr());
  if (SUCCEEDED(hr) && valuesRole) hr = ReadRole(error, on, viaLink, false, rolePath, valuesValue.Ptr());
  if (FAILED(hr)) return hr;
  if (objectRole) objectValue.Detach(objectRole);
  if (valuesRole) valuesValue.Detach(valuesRole);
  if (definition) *definition = owned.Detach();  // handed to the caller
  return S_OK;
}
