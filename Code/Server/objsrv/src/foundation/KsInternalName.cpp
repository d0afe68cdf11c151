#include "KsInternalName.h"

#include "CKSError.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObject.h>

#include <string>

HRESULT KsJoinInternalName(CKSError& error, IUnknown* object, const OLECHAR* text, BSTR* out) {
  // The joined name travels in fixed 514-character fields of the callers' records (one for the terminator).
  constexpr size_t kMaxJoinedName = 513;
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!object || !text) return error.Raise(E_POINTER);
  IInternalKSObject2* internal = nullptr;
  HRESULT hr = object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return error.TakeOver(hr, object);
  BSTR name = nullptr;
  hr = internal->GetInternalName(&name);
  if (FAILED(hr)) error.TakeOver(hr, internal);
  internal->Release();
  if (FAILED(hr)) return hr;
  std::u16string joined(name ? name : u"", SysStringLen(name));
  SysFreeString(name);
  joined += u':';
  joined += text;
  if (joined.size() > kMaxJoinedName) return error.Raise(E_UNEXPECTED);
  *out = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}
