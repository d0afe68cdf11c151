#include "transient/CKSSectionScope.h"

#include <new>

namespace edm {

HRESULT CKSSectionScope::Create(CKSError& error, IUnknown* module, IUnknown* section, CKSSectionScope** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<CKSSectionScope> made;
  made.Attach(new (std::nothrow) CKSSectionScope(module));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->SetSection(section);
  if (FAILED(hr)) return made->Report(error, hr);
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSSectionScope::Report(CKSError& error, HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  error.AssignFrom(Error());
  error.Publish();
  return hr;
}

}  // namespace edm
