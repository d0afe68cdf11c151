#include "AheadFailure.h"

AheadFailure::~AheadFailure() { WireErrorClear(&error_); }

void AheadFailure::Note(HRESULT hr, WireError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (FAILED(hr) && SUCCEEDED(hr_)) {
    hr_ = hr;
    error_ = *error;
    *error = WireError{};  // the texts belong to error_ now
    return;
  }
  WireErrorClear(error);
}

HRESULT AheadFailure::Report() {
  WireError error;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (SUCCEEDED(hr_)) return S_OK;
    hr = hr_;
    error = error_;
    error_ = WireError{};
    hr_ = S_OK;
    resend_ = true;
  }
  WireErrorPublishObject(hr, error);
  WireErrorClear(&error);
  return hr;
}

bool AheadFailure::Failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return FAILED(hr_);
}

bool AheadFailure::TakeResend() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool resend = resend_;
  resend_ = false;
  return resend;
}
