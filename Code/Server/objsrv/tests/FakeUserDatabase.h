// A small user database registered as CLSID_ICUserDB in place of the vault server's (tests and benchmarks): the
// three operations the section asks at log-on.
#pragma once

#include <objsrv/KsomSection_NotImpl.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <Com/OleAuto.h>

#include <atomic>
#include <set>
#include <string>

// The user database: every account is known, named "User <logon name>"; accounts in `locked` are locked.
class FakeUserDatabase final : public IICUserDB5NotImpl {
 public:
  static inline std::set<std::u16string> locked;
  static inline std::u16string lastLogonName;

  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    FakeUserDatabase* made = new FakeUserDatabase();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid != IID_IUnknown && iid != IID_IICUserDB5) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IICUserDB5*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetUserName(IUnknown*, BSTR logonName, BSTR* userName) override {
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString((u"Full " + std::u16string(account)).c_str());
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown*, BSTR logonName, SHORT* isLocked, BSTR* userName) override {
    lastLogonName = logonName;
    *isLocked = locked.count(logonName) ? 1 : 0;
    *userName = SysAllocString((u"User " + std::u16string(logonName)).c_str());
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};
