#include <Ccl/_com_error.h>

#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>

#include <utility>

_com_error::_com_error(HRESULT hr, IErrorInfo* info) : hr_(hr), info_(info) {
  if (info_) info_->AddRef();
}

_com_error::_com_error(const _com_error& other) : _com_error(other.hr_, other.info_) {}

_com_error& _com_error::operator=(const _com_error& other) {
  if (this != &other) {
    _com_error copy(other);
    std::swap(hr_, copy.hr_);
    std::swap(info_, copy.info_);
  }
  return *this;
}

_com_error::~_com_error() {
  if (info_) info_->Release();
}

BSTR _com_error::Description() const {
  BSTR text = nullptr;
  if (info_ && FAILED(info_->GetDescription(&text))) text = nullptr;
  return text;
}

BSTR _com_error::Source() const {
  BSTR text = nullptr;
  if (info_ && FAILED(info_->GetSource(&text))) text = nullptr;
  return text;
}

void CcThrowIfFailed(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info.Get());
}

void CcThrowIfNull(const void* p) {
  if (!p) throw _com_error(E_OUTOFMEMORY);
}
