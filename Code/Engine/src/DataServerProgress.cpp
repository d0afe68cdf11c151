#include "DataServerProgress.h"

#include "Store.h"

#include <Com/ErrorInfo.h>
#include <Engine/EngineServer.h>

DataServerProgress::DataServerProgress(IKSProgress* sink) : sink_(sink) {
  if (sink_) sink_->AddRef();
}

DataServerProgress::~DataServerProgress() {
  if (sink_) sink_->Release();
}

void DataServerProgress::SetTotal(long total) {
  if (sink_ && FAILED(sink_->SetTotal(total))) {
    sink_->Release();
    sink_ = nullptr;
  }
}

HRESULT DataServerProgress::Step(long position) {
  if (!sink_) return S_OK;
  HRESULT hr = sink_->SetPosition(position);
  if (FAILED(hr)) {
    sink_->Release();
    sink_ = nullptr;
    return S_OK;
  }
  if (hr != S_OK) return CvSetErrorInfo(KSCI_E_ABORTED, u"Engine", u"The operation was stopped by its caller.");
  return S_OK;
}
