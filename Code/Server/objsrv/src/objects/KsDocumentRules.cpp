#include "KsDocumentRules.h"

#include "CKSError.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <string>

const GUID kKsFolderContainmentKind = {0xC4800880, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};
const GUID kKsDocumentContainmentKind = {0xC4800881, 0x716F, 0x11D1, {0xB4, 0x7B, 0, 0, 0, 0, 0, 0}};

namespace {

bool SameText(BSTR a, BSTR b) {
  UINT length = SysStringLen(a);
  if (length != SysStringLen(b)) return false;
  for (UINT i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The unique name under parent (counted BSTR in *name).
HRESULT UniqueName(CKSError& error, IInternalKSObject2* parent, BSTR proposed, BSTR stem, BSTR* name) {
  HRESULT hr = parent->MakeUniqueDisplayName(kKsDocumentContainmentKind, proposed, stem, name);
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  LONG folderExists = 0;
  hr = parent->HasChildWithInternalName(kKsFolderContainmentKind, *name, 0, nullptr, &folderExists);
  if (hr != S_OK || !folderExists) {
    error.ClearErrorInfo();  // no folder of that name: the name stands
    return S_OK;
  }
  error.ClearErrorInfo();
  SysFreeString(*name);
  *name = nullptr;
  hr = parent->MakeUniqueDisplayName(kKsFolderContainmentKind, proposed, stem, name);
  return FAILED(hr) ? error.TakeOver(hr, parent) : S_OK;
}

}  // namespace

HRESULT KsMakeUniqueDisplayName(CKSError& error, IUnknown* object, IUnknown* parent, BSTR proposed, BSTR stem) {
  if ((!proposed && !stem) || !object || !parent) return error.Raise(E_INVALIDARG);
  IInternalKSObject2* parentObject = nullptr;
  HRESULT hr = parent->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&parentObject));
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  BSTR name = nullptr;
  hr = UniqueName(error, parentObject, proposed, stem, &name);
  parentObject->Release();
  if (FAILED(hr)) return hr;
  UINT stemLength = SysStringLen(stem);
  UINT proposedLength = SysStringLen(proposed);
  if (proposed && stem && !SameText(name, proposed) && stemLength < proposedLength) {
    std::u16string joined(name, SysStringLen(name));
    joined.append(proposed + stemLength, proposedLength - stemLength);
    SysFreeString(name);
    name = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
    if (!name) return error.Raise(E_OUTOFMEMORY);
  }
  IInternalKSObject2* target = nullptr;
  hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&target));
  if (SUCCEEDED(hr)) {
    hr = target->PutDisplayName(name);
    if (FAILED(hr)) error.TakeOver(hr, target);
    target->Release();
  } else {
    error.TakeOver(hr, object);
  }
  SysFreeString(name);
  return hr;
}
