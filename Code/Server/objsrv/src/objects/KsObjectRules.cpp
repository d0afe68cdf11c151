#include "KsObjectRules.h"

#include "CKSEDMBase.h"
#include "CKSError.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <string>

namespace {

// Reads path through object's typed interface into *value (VariantInit'ed first).
HRESULT ReadTyped(CKSError& error, IUnknown* object, const char16_t* path, VARIANT* value) {
  VariantInit(value);
  if (!object) return error.Raise(E_INVALIDARG);
  IKSExtendedObject* typed = nullptr;
  HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BSTR name = SysAllocString(path);
  hr = name ? typed->GetAttribute(name, value) : error.Raise(E_OUTOFMEMORY);
  if (FAILED(hr) && name) error.TakeOver(hr, typed);
  SysFreeString(name);
  typed->Release();
  return hr;
}

HRESULT LockOrUnlock(CKSError& error, IUnknown* wrapper, bool lock) {
  IUnknown* persistent = nullptr;
  HRESULT hr = KsGetPersistentObjectOf(error, wrapper, &persistent);
  if (FAILED(hr)) return hr;
  IKSExtendedObject* typed = nullptr;
  hr = persistent->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (SUCCEEDED(hr)) {
    hr = lock ? typed->Lock(0, 0, 0) : typed->Unlock(0, 0, 0);
    if (hr == kKsEngineItemLocked) {
      error.ClearErrorInfo();
      hr = S_OK;
    } else if (FAILED(hr)) {
      error.TakeOver(hr, typed);
    }
    typed->Release();
  } else {
    error.TakeOver(hr, persistent);
  }
  persistent->Release();
  return hr;
}

}  // namespace

int KsIsFolderObject(CKSError& error, IUnknown* object) {
  VARIANT value;
  if (FAILED(ReadTyped(error, object, u"*class%.CommonPropertySet._INTERNALNAME", &value))) return 0;
  int folder = value.vt == VT_BSTR && value.bstrVal && std::u16string(value.bstrVal) == u"KSFolder" ? 1 : 0;
  VariantClear(&value);
  return folder;
}

HRESULT KsGetUseDocumentTypeSecurity(CKSError& error, IUnknown* object, VARIANT_BOOL* use) {
  if (!use) return error.Raise(E_POINTER);
  *use = VARIANT_FALSE;
  VARIANT value;
  HRESULT hr = ReadTyped(error, object, u"_USE_DOCUMENTTYPE_SECURITY", &value);
  if (FAILED(hr)) return hr;
  if (value.vt == VT_BOOL) {
    *use = value.boolVal;
  } else if (value.vt != VT_NULL) {
    hr = error.Raise(E_UNEXPECTED);
  }
  VariantClear(&value);
  return hr;
}

DATE KsGetWorkflowStart(CKSError& error, IUnknown* object) {
  IInternalKSObject2* internal = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)))) {
    return 0;
  }
  DATE start = 0;
  VARIANT value;
  VariantInit(&value);
  BSTR path = SysAllocString(u"__WORKFLOW_START");
  HRESULT hr = path ? internal->GetAttributeEx(0, path, &value) : E_OUTOFMEMORY;
  if (FAILED(hr)) error.TakeOver(hr, internal);
  if (SUCCEEDED(hr) && value.vt == VT_DATE) start = value.date;
  VariantClear(&value);
  SysFreeString(path);
  internal->Release();
  return start;
}

HRESULT KsSetWorkflowProject(CKSError& error, IUnknown* object, IUnknown* section, REFGUID projectId) {
  if (!object || !section) return error.Raise(E_INVALIDARG);
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = S_OK;
  if (projectId == GUID{}) {
    value.vt = VT_NULL;
  } else {
    IKSInternalSection* ksSection = nullptr;
    hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&ksSection));
    if (FAILED(hr)) return error.TakeOver(hr, section);
    value.vt = VT_BSTR;
    value.bstrVal = nullptr;
    hr = ksSection->IdToString(projectId, &value.bstrVal);
    if (FAILED(hr)) error.TakeOver(hr, ksSection);
    ksSection->Release();
    if (FAILED(hr)) return hr;
  }
  IInternalKSObject2* internal = nullptr;
  hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (SUCCEEDED(hr)) {
    BSTR path = SysAllocString(u"__WORKFLOW_PROJECT");
    hr = path ? internal->SetAttribute(1, 3, path, value) : error.Raise(E_OUTOFMEMORY);
    if (FAILED(hr) && path) error.TakeOver(hr, internal);
    SysFreeString(path);
    internal->Release();
  } else {
    error.TakeOver(hr, object);
  }
  VariantClear(&value);
  return hr;
}

HRESULT KsLockPersistentObjectOf(CKSError& error, IUnknown* wrapper) { return LockOrUnlock(error, wrapper, true); }
HRESULT KsUnlockPersistentObjectOf(CKSError& error, IUnknown* wrapper) {
  return LockOrUnlock(error, wrapper, false);
}
