#include "CKSProgress.h"

#include <ComRuntime/Marshal.h>

#include <new>

HRESULT CKSProgress::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IKSProgress)) return E_NOINTERFACE;
  *out = static_cast<IKSProgress*>(this);
  AddRef();
  return S_OK;
}

ULONG CKSProgress::AddRef() { return ++references_; }

ULONG CKSProgress::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT CKSProgress::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT CKSProgress::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT CKSProgress::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT CKSProgress::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

HRESULT CKSProgress::SetTotal(LONG total) {
  total_ = total;
  return 0;
}

HRESULT CKSProgress::SetPosition(LONG position) {
  position_ = position;
  return callback_ ? callback_(userData_, 0, total_, position) : 0;
}

HRESULT KsToolsProgressCreate(IKSProgress** progress, void* userData, KsToolsProgressCallback callback) {
  if (!progress) return E_POINTER;
  *progress = nullptr;
  auto* object = new (std::nothrow) CKSProgress(userData, callback);
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(IID_IKSProgress, reinterpret_cast<void**>(progress));
  if (FAILED(hr)) {
    object->AddRef();
    object->Release();
  }
  return hr;
}

LONG KsToolsProgressRelease(IKSProgress* progress) {
  if (!progress) return 0;
  CoDisconnectObject(progress, 0);
  progress->Release();
  return 0;
}
