#include "KsSectionEndSink.h"

const CvInterfaceEntry* KsSectionEndSink::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<KsSectionEndSink, IKSAsyncErrorSink>(), CvEndEntry()};
  return table;
}

ComPtr<KsSectionEndSink> KsSectionEndSink::Make(IUnknown* forward) {
  ComPtr<KsSectionEndSink> sink;
  sink.Attach(new KsSectionEndSink());
  sink->AddRef();
  if (forward) forward->QueryInterface(IID_IKSAsyncErrorSink, reinterpret_cast<void**>(&sink->forward_));
  return sink;
}

HRESULT KsSectionEndSink::OnAsyncError(HRESULT hr, BSTR source, BSTR description, BSTR helpFile,
                                        DWORD helpContext) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (FAILED(hr) && SUCCEEDED(failure_)) {
      failure_ = hr;
      description_ = description ? std::u16string(description) : std::u16string();
    }
  }
  return forward_ ? forward_->OnAsyncError(hr, source, description, helpFile, helpContext) : S_OK;
}

void KsSectionEndSink::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  failure_ = S_OK;
  description_.clear();
}

HRESULT KsSectionEndSink::Failure(std::u16string* description) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (description) *description = description_;
  return failure_;
}
