// A user database for the tests of the vault's user lists: it knows alice, bob and carol with full names and extra
// values, and answers every log-on.
#pragma once

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include "TestUserDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The account list has the user database's form (four strings per account); columns other than four make the
// answer malformed.
class ListingUserDatabase final : public TestUserDatabase {
 public:
  explicit ListingUserDatabase(LONG columns) : columns_(columns) {}
  static HRESULT Make4(IUnknown*, REFIID iid, void** ppv) { return Make(4, iid, ppv); }
  static HRESULT Make3(IUnknown*, REFIID iid, void** ppv) { return Make(3, iid, ppv); }
  static HRESULT Make(LONG columns, REFIID iid, void** ppv) { return Hand(new ListingUserDatabase(columns), iid, ppv); }
  HRESULT GetAccountList(VARIANT, LONG, VARIANT* accounts) override {
    const char16_t* rows[][4] = {{u"alice", u"Alice Archer", u"Design", u"Hall B"},
                                 {u"bob", u"Bob Baker", u"", u""},
                                 {u"carol", u"", u"Sales", u""}};
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(columns_), 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
    for (LONG row = 0; row < 3; ++row) {
      for (LONG column = 0; column < columns_; ++column) {
        LONG at[2] = {column, row};
        BStr text(rows[row][column % 4]);
        SafeArrayPutElement(array, at, text.Get());
      }
    }
    accounts->vt = VT_ARRAY | VT_BSTR;
    accounts->parray = array;
    return S_OK;
  }

 private:
  LONG columns_;
};

// The rows of a 2 x N answer: account and shown name.
inline std::vector<std::pair<std::u16string, std::u16string>> UserRows(const VARIANT& users) {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  EXPECT_EQ(VT_ARRAY | VT_VARIANT, users.vt);
  if (users.vt != (VT_ARRAY | VT_VARIANT)) return rows;
  LONG last = -1;
  SafeArrayGetUBound(users.parray, 2, &last);
  for (LONG i = 0; i <= last; ++i) {
    VariantValue account, shown;
    LONG at[2] = {0, i};
    SafeArrayGetElement(users.parray, at, account.Ptr());
    at[0] = 1;
    SafeArrayGetElement(users.parray, at, shown.Ptr());
    rows.emplace_back(account.Get().bstrVal ? account.Get().bstrVal : u"",
                      shown.Get().bstrVal ? shown.Get().bstrVal : u"");
  }
  return rows;
}

