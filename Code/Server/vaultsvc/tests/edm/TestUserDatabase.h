// The common face of the tests' user databases: the two interfaces the vault asks for, every account named by its
// logon name and never locked. What each database lists, and what it notes at a log-on, is its own.
#pragma once

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <atomic>

class TestUserDatabase : public IICUserDB5NotImpl {
 public:
  virtual ~TestUserDatabase() = default;

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IICUserDB || iid == IID_IICUserDB2 || iid == IID_IICUserDB5) {
      *ppv = static_cast<IICUserDB5*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetUserName(IUnknown*, BSTR logonName, BSTR* userName) override {
    *userName = SysAllocString(logonName);
    return S_OK;
  }
  HRESULT GetDisplayName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString(account);
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown*, BSTR logonName, SHORT* locked, BSTR* userName) override {
    NoteLogOn(logonName);
    *locked = 0;
    *userName = SysAllocString(logonName);
    return S_OK;
  }

 protected:
  // Hands a new database to the caller as the interface it asks for.
  static HRESULT Hand(TestUserDatabase* made, REFIID iid, void** ppv) {
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  virtual void NoteLogOn(BSTR) {}

 private:
  std::atomic<ULONG> refs_{1};
};
