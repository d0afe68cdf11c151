// A small controlling object of the test's own, as the vault server's controller would be: the server is created
// aggregated in it (tests and benchmarks).
#pragma once

#include <Com/StdInterfaces.h>

class SectionTestOuter final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  IUnknown* inner_ = nullptr;
  ULONG refs_ = 1;
};
