// A user database for the tests that hand a document's workflow step to a person: like the vault's own, it names
// every account by its logon name and lists the accounts it knows, here alice, bob and carol and every account that
// logged on through it since the test began (Forget starts a test afresh). alice has a full name, so that she is
// shown under another name than her account's.
#pragma once

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include "TestUserDatabase.h"

#include <mutex>
#include <set>
#include <string>

class LoggedOnUserDatabase final : public TestUserDatabase {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return Hand(new LoggedOnUserDatabase(), iid, ppv);
  }
  // Forgets the accounts that logged on before: called before a test's first log-on.
  static void Forget() {
    std::lock_guard<std::mutex> hold(Guard());
    LoggedOn().clear();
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
  void NoteLogOn(BSTR logonName) override {
    std::lock_guard<std::mutex> hold(Guard());
    LoggedOn().insert(logonName);
  }
  static std::mutex& Guard() {
    static std::mutex guard;
    return guard;
  }
  static std::set<std::u16string>& LoggedOn() {  // guarded by Guard()
    static std::set<std::u16string> names;
    return names;
  }
};
