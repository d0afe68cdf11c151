#include "KsObjectRules.h"

#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsPersistentLocks.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <string>

namespace {

// Reads path through object's typed interface into *value (VariantInit'ed first).
HRESULT ReadTyped(CKSError& error, IUnknown* object, const char16_t* path, VARIANT* value) {
  VariantInit(value);
  if (!object) return error.Raise(E_INVALIDARG);
  ComPtr<IKSExtendedObject> typed;
  HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BStr name(path);
  hr = name.Get() ? typed->GetAttribute(name.Get(), value) : error.Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && name.Get()) error.TakeOver(hr, typed.Get());
  return hr;
}

// A VT_BSTR value that takes over text.
VariantValue TextValue(BStr text) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_BSTR;
  raw.bstrVal = text.Detach();
  VariantValue value;
  value.Attach(&raw);
  return value;
}

HRESULT LockOrUnlock(CKSError& error, IUnknown* wrapper, bool lock) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, wrapper, &persistent);
  if (FAILED(hr)) return hr;
  return KsSetPersistentObjectLock(&error, persistent.Get(), lock);
}

}  // namespace

int KsIsFolderObject(CKSError& error, IUnknown* object) {
  VariantValue value;
  if (FAILED(ReadTyped(error, object, u"*class%.CommonPropertySet._INTERNALNAME", &value))) return 0;
  const VARIANT& name = value.Get();
  return name.vt == VT_BSTR && name.bstrVal && std::u16string(name.bstrVal) == u"KSFolder" ? 1 : 0;
}

HRESULT KsGetUseDocumentTypeSecurity(CKSError& error, IUnknown* object, VARIANT_BOOL* use) {
  if (!use) return error.Raise(E_POINTER);
  *use = VARIANT_FALSE;
  VariantValue value;
  HRESULT hr = ReadTyped(error, object, u"_USE_DOCUMENTTYPE_SECURITY", &value);
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_BOOL) {
    *use = value.Get().boolVal;
  } else if (value.Type() != VT_NULL) {
    hr = error.Raise(E_UNEXPECTED);
  }
  return hr;
}

HRESULT KsSectionUsesDocumentTypeSecurity(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* use) {
  if (!use) return error.Raise(E_POINTER);
  *use = VARIANT_FALSE;
  if (!section) return error.Raise(E_UNEXPECTED);
  SHORT on = 0;
  HRESULT hr = section->get_UseDocumentTypeSecurity(&on);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  *use = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

DATE KsGetWorkflowStart(CKSError& error, IUnknown* object) {
  ComPtr<IInternalKSObject2> internal;
  if (!object || FAILED(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)))) {
    return 0;
  }
  VariantValue value;
  BStr path(u"__WORKFLOW_START");
  HRESULT hr = path.Get() ? internal->GetAttributeEx(0, path.Get(), &value) : E_OUTOFMEMORY;
  if (FAILED(hr)) error.TakeOver(hr, internal.Get());
  return SUCCEEDED(hr) && value.Type() == VT_DATE ? value.Get().date : 0;
}

HRESULT KsSetWorkflowProject(CKSError& error, IUnknown* object, IUnknown* section, REFGUID projectId) {
  if (!object || !section) return error.Raise(E_INVALIDARG);
  VariantValue value;
  if (projectId == GUID{}) {
    value.Ptr()->vt = VT_NULL;  // no project: the attribute is cleared
  } else {
    ComPtr<IKSInternalSection> ksSection;
    HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&ksSection));
    if (FAILED(hr)) return error.TakeOver(hr, section);
    BStr idText;
    hr = ksSection->IdToString(projectId, &idText);
    if (FAILED(hr)) return error.TakeOver(hr, ksSection.Get());
    value = TextValue(std::move(idText));
  }
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BStr path(u"__WORKFLOW_PROJECT");
  hr = path.Get() ? internal->SetAttribute(1, 3, path.Get(), value.Get()) : error.Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && path.Get()) error.TakeOver(hr, internal.Get());
  return hr;
}

HRESULT KsLockPersistentObjectOf(CKSError& error, IUnknown* wrapper) { return LockOrUnlock(error, wrapper, true); }
HRESULT KsUnlockPersistentObjectOf(CKSError& error, IUnknown* wrapper) {
  return LockOrUnlock(error, wrapper, false);
}
