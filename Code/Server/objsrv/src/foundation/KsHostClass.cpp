#include "KsHostClass.h"

#include "CKSError.h"

#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>

HRESULT KsCreateHostInstance(CKSError& error, const OLECHAR* text, REFIID iid, void** out) {
  *out = nullptr;
  CLSID clsid{};
  if (!text || !*text || (FAILED(CLSIDFromString(text, &clsid)) && FAILED(CLSIDFromProgID(text, &clsid)))) {
    return error.Raise(KSOM_E_CLASSNOTREGISTERED, 0, text ? text : u"");
  }
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, iid, out);
  if (SUCCEEDED(hr)) return hr;
  error.Raise(hr);
  return error.Raise(KSOM_E_CANNOTCREATEINSTANCE, 1, text);
}
