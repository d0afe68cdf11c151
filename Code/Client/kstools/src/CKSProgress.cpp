#include "CKSProgress.h"

#include <ComRuntime/Marshal.h>

#include <new>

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
