// A user database for the tests that hand a document's workflow step to a person: like the vault's own, it names
// every account by its logon name and lists the accounts it knows, here alice, bob and carol and every account that
// logged on through it since the test began (Forget starts a test afresh). alice has a full name, so that she is
// shown under another name than her account's.
#pragma once

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

class LoggedOnUserDatabase final : public IICUserDB2NotImpl, public IICUserDBAccountsNotImpl {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new LoggedOnUserDatabase();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  // Forgets the accounts that logged on before: called before a test's first log-on.
  static void Forget() {
    std::lock_guard<std::mutex> hold(Guard());
    LoggedOn().clear();
  }

  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IICUserDB || iid == IID_IICUserDB2) {
      *ppv = static_cast<IICUserDB2*>(this);
    } else if (iid == IID_IICUserDBAccounts) {
      *ppv = static_cast<IICUserDBAccounts*>(this);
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
  HRESULT GetFullName(BSTR account, BSTR* fullName) override {
    *fullName = SysAllocString(account);
    return S_OK;
  }
  HRESULT CheckAccount(IUnknown*, BSTR logonName, SHORT* locked, BSTR* userName) override {
    {
      std::lock_guard<std::mutex> hold(Guard());
      LoggedOn().insert(logonName);
    }
    *locked = 0;
    *userName = SysAllocString(logonName);
    return S_OK;
  }
  // Every account, in the user database's form: account, full name and two extra values per account.
  HRESULT GetAccountList(VARIANT, LONG, VARIANT* accounts) override {
    std::set<std::u16string> names{u"alice", u"bob", u"carol"};
    {
      std::lock_guard<std::mutex> hold(Guard());
      names.insert(LoggedOn().begin(), LoggedOn().end());
    }
    SAFEARRAYBOUND bounds[2] = {{4, 0}, {static_cast<ULONG>(names.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    LONG row = 0;
    for (const std::u16string& name : names) {
      for (LONG column = 0; column < 4; ++column) {
        LONG at[2] = {column, row};
        BStr text(column == 0 ? name.c_str() : column == 1 && name == u"alice" ? u"Alice Archer" : u"");
        SafeArrayPutElement(array, at, text.Get());
      }
      ++row;
    }
    accounts->vt = VT_ARRAY | VT_BSTR;
    accounts->parray = array;
    return S_OK;
  }

 private:
  static std::mutex& Guard() {
    static std::mutex guard;
    return guard;
  }
  static std::set<std::u16string>& LoggedOn() {  // guarded by Guard()
    static std::set<std::u16string> names;
    return names;
  }

  std::atomic<ULONG> refs_{1};
};
