#include "KsDocumentRules.h"

#include "CKSError.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <string>

namespace {

bool SameText(BSTR a, BSTR b) {
  UINT length = SysStringLen(a);
  if (length != SysStringLen(b)) return false;
  for (UINT i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The unique name under parent, into name.
HRESULT UniqueName(CKSError& error, IInternalKSObject2* parent, BSTR proposed, BSTR stem, BStr& name) {
  HRESULT hr = parent->MakeUniqueDisplayName(kKsDocumentContainmentLink, proposed, stem, &name);
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  LONG folderExists = 0;
  hr = parent->HasChildWithInternalName(kKsFolderContainmentLink, name.Get(), 0, nullptr, &folderExists);
  if (hr != S_OK || !folderExists) {
    error.ClearErrorInfo();  // no folder of that name: the name stands
    return S_OK;
  }
  error.ClearErrorInfo();
  // Asked again among the folders; &name frees the first candidate.
  hr = parent->MakeUniqueDisplayName(kKsFolderContainmentLink, proposed, stem, &name);
  return FAILED(hr) ? error.TakeOver(hr, parent) : S_OK;
}

}  // namespace

HRESULT KsMakeUniqueDisplayName(CKSError& error, IUnknown* object, IUnknown* parent, BSTR proposed, BSTR stem) {
  if ((!proposed && !stem) || !object || !parent) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> parentObject;
  HRESULT hr = parent->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&parentObject));
  if (FAILED(hr)) return error.TakeOver(hr, parent);
  BStr name;
  hr = UniqueName(error, parentObject.Get(), proposed, stem, name);
  if (FAILED(hr)) return hr;
  UINT stemLength = SysStringLen(stem);
  UINT proposedLength = SysStringLen(proposed);
  if (proposed && stem && !SameText(name.Get(), proposed) && stemLength < proposedLength) {
    std::u16string joined(name.View());
    joined.append(proposed + stemLength, proposedLength - stemLength);
    name = BStr(std::u16string_view(joined));
    if (!name.Get()) return error.Raise(E_OUTOFMEMORY);
  }
  ComPtr<IInternalKSObject2> target;
  hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&target));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  hr = target->PutDisplayName(name.Get());
  if (FAILED(hr)) error.TakeOver(hr, target.Get());
  return hr;
}
