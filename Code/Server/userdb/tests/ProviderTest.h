// The direct provider over the tests' state root, as the tests of its own users, groups and records read it: the
// provider made once the machine's accounts are written, and the texts and names its collections answer.
#pragma once

#include "UserDbTestSupport.h"

#include "CICUserDatabase.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <string>
#include <vector>

class ProviderTest : public UserDbTest {
 public:
  static inline const HRESULT kTaken = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);

  static std::u16string Text(const BStr& text) { return std::u16string(text.View()); }
  // The account names of the collection's users, in its order.
  static std::vector<std::u16string> Names(IICUsers* users) {
    std::vector<std::u16string> names;
    LONG count = 0;
    if (!users || FAILED(users->get_Count(&count))) return names;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IICUser> user;
      BStr name;
      if (SUCCEEDED(users->get_Item(VariantValue(i).Get(), &user)) && SUCCEEDED(user->get_AccountName(&name)))
        names.push_back(Text(name));
    }
    return names;
  }

 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    MakeProvider();
  }
  // For fixtures that write accounts of their own first.
  void MakeProvider() {
    ASSERT_EQ(S_OK, CICUserDatabase::Create(nullptr, IID_IICUserDB7, reinterpret_cast<void**>(&provider_)));
  }

  ComPtr<IICUserDB7> provider_;
};
