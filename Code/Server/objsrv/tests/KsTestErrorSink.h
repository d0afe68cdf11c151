// An error sink for a section (the errorSink of OpenSection) that keeps what it is told: each failure reported, and
// the description of the last one. Its reference count is fixed: the test that owns it decides its lifetime.
#pragma once

#include <objsrv/KsomSection_NotImpl.h>

#include <string>
#include <vector>

class KsTestErrorSink final : public IKSAsyncErrorSinkNotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_IKSAsyncErrorSink) {
      *ppv = static_cast<IKSAsyncErrorSink*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnAsyncError(HRESULT hr, BSTR, BSTR description, BSTR, DWORD) override {
    reports.push_back(hr);
    lastText = description ? description : u"";
    return S_OK;
  }

  std::vector<HRESULT> reports;
  std::u16string lastText;
};
