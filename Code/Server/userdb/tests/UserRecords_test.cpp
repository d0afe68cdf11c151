// The user's own record in the direct provider: texts, flags, dates, manager and the lists of accounts and e-mail
// addresses, stored by Update all at once or not at all, and the writes only the server's administrators may make.
#include "ProviderTest.h"
#include "KsWriteAccess.h"

#include <userdb/UserDatabaseProvider.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <memory>

namespace {

// Column 0 of each row of a two-dimensional list.
std::vector<std::u16string> Rows(const VARIANT& list) {
  std::vector<std::u16string> rows;
  if (list.vt != (VT_ARRAY | VT_BSTR) || SafeArrayGetDim(list.parray) != 2) return rows;
  LONG upper = -1;
  SafeArrayGetUBound(list.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BStr text;
    LONG at[2] = {i, 0};
    SafeArrayGetElement(list.parray, at, &text);
    rows.push_back(ProviderTest::Text(text));
  }
  return rows;
}

}  // namespace

class UserRecords : public ProviderTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    // alice is one of the machine's administrators (the configured group "sudo"), bob and carol are not.
    std::ofstream(root_.path() + "/accounts") << CvWithTestAccountIds("user:alice:{0}:{0}:Alice Archer:x\n"
                                                                      "user:bob:{1}:{1}::x\n"
                                                                      "user:carol:{2}:{2}::x\n"
                                                                      "group:alice:{0}:\ngroup:bob:{1}:\n"
                                                                      "group:carol:{2}:\n"
                                                                      "group:sudo:2001:alice\n");
    MakeProvider();
  }
  ComPtr<IICUser5> User(const char16_t* account) {
    ComPtr<IICUser> user;
    ComPtr<IICUser5> record;
    EXPECT_EQ(S_OK, provider_->GetUserByAccount(BStr(account).Get(), &user));
    if (user) EXPECT_EQ(S_OK, user->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&record)));
    return record;
  }
  static LONG Id(unsigned index) { return static_cast<LONG>(CvTestAccountId(index)); }
};

TEST_F(UserRecords, EveryValueIsStoredByUpdateAndReadBackByANewObject) {
  ComPtr<IICUser5> bob = User(u"bob");
  ASSERT_TRUE(bob);
  BStr fullName;
  ASSERT_EQ(S_OK, bob->get_FullName(&fullName));
  EXPECT_EQ(u"bob", Text(fullName)) << "an account without a full name shows its name";
  ASSERT_EQ(S_OK, bob->put_FullName(BStr(u"Bob Baker").Get()));
  ASSERT_EQ(S_OK, bob->put_Initials(BStr(u"BB").Get()));
  ASSERT_EQ(S_OK, bob->put_Title(BStr(u"Engineer").Get()));
  ASSERT_EQ(S_OK, bob->put_OrganizationalUnit(BStr(u"Design").Get()));
  ASSERT_EQ(S_OK, bob->put_Description(BStr(u"Draws valves").Get()));
  ASSERT_EQ(S_OK, bob->put_Manager(VariantValue(Id(0)).Get()));
  ASSERT_EQ(S_OK, bob->put_Active(VARIANT_FALSE));
  ASSERT_EQ(S_OK, bob->put_ExternalUser(VARIANT_TRUE));
  ASSERT_EQ(S_OK, bob->put_ExternalKey(BStr(u"ext-17").Get()));
  ASSERT_EQ(S_OK, bob->put_Address(BStr(u"1 Mill Lane").Get()));
  ASSERT_EQ(S_OK, bob->put_DateAdded(45000.25));
  ASSERT_EQ(S_OK, bob->put_DateModified(45001.5));
  ASSERT_EQ(S_OK, bob->put_AddedBy(VariantValue(Id(0)).Get()));
  ASSERT_EQ(S_OK, bob->put_ModifiedBy(VariantValue(Id(2)).Get()));
  ASSERT_EQ(S_OK, bob->AddEmailAddress(BStr(u"bob@example.org").Get(), 0));

  // Nothing is stored before Update.
  BStr title;
  ASSERT_EQ(S_OK, User(u"bob")->get_Title(&title));
  EXPECT_EQ(u"", Text(title));
  ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());

  ComPtr<IICUser5> read = User(u"bob");
  BStr texts[7];
  ASSERT_EQ(S_OK, read->get_FullName(&texts[0]));
  ASSERT_EQ(S_OK, read->get_Initials(&texts[1]));
  ASSERT_EQ(S_OK, read->get_Title(&texts[2]));
  ASSERT_EQ(S_OK, read->get_OrganizationalUnit(&texts[3]));
  ASSERT_EQ(S_OK, read->get_Description(&texts[4]));
  ASSERT_EQ(S_OK, read->get_ExternalKey(&texts[5]));
  ASSERT_EQ(S_OK, read->get_Address(&texts[6]));
  const std::u16string expected[7] = {u"Bob Baker", u"BB",     u"Engineer",   u"Design",
                                      u"Draws valves", u"ext-17", u"1 Mill Lane"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], Text(texts[i])) << i;
  VARIANT_BOOL active = VARIANT_TRUE, external = VARIANT_FALSE;
  ASSERT_EQ(S_OK, read->get_Active(&active));
  ASSERT_EQ(S_OK, read->get_ExternalUser(&external));
  EXPECT_EQ(VARIANT_FALSE, active);
  EXPECT_EQ(VARIANT_TRUE, external);
  DATE added = 0, modified = 0;
  ASSERT_EQ(S_OK, read->get_DateAdded(&added));
  ASSERT_EQ(S_OK, read->get_DateModified(&modified));
  EXPECT_EQ(45000.25, added);
  EXPECT_EQ(45001.5, modified);
  VariantValue manager, addedBy, modifiedBy, emails;
  ASSERT_EQ(S_OK, read->get_Manager(manager.Ptr()));
  ASSERT_EQ(S_OK, read->get_AddedBy(addedBy.Ptr()));
  ASSERT_EQ(S_OK, read->get_ModifiedBy(modifiedBy.Ptr()));
  ASSERT_EQ(S_OK, read->get_EmailAddresses(emails.Ptr()));
  ASSERT_EQ(VT_I4, manager.Get().vt);
  EXPECT_EQ(Id(0), manager.Get().lVal);
  EXPECT_EQ(Id(0), addedBy.Get().lVal);
  EXPECT_EQ(Id(2), modifiedBy.Get().lVal);
  EXPECT_EQ(std::vector<std::u16string>{u"bob@example.org"}, Rows(emails.Get()));

  // A user never given a record has the defaults: no manager, active, no accounts.
  ComPtr<IICUser5> carol = User(u"carol");
  VariantValue none, accounts;
  ASSERT_EQ(S_OK, carol->get_Manager(none.Ptr()));
  EXPECT_EQ(VT_NULL, none.Get().vt);
  ASSERT_EQ(S_OK, carol->get_Accounts(accounts.Ptr()));
  EXPECT_EQ(VT_EMPTY, accounts.Get().vt);
}

TEST_F(UserRecords, AccountsKeepTheirPlacesAndBelongToOneUserOnly) {
  ComPtr<IICUser5> alice = User(u"alice");
  ASSERT_EQ(S_OK, alice->AddAccount(BStr(u"CORP\\alice").Get(), 0));
  ASSERT_EQ(S_OK, alice->AddAccount(BStr(u"CORP\\aa").Get(), 9));  // past the end: appended
  ASSERT_EQ(S_OK, alice->AddAccount(BStr(u"LAB\\alice").Get(), 1));
  EXPECT_EQ(kTaken, alice->AddAccount(BStr(u"corp\\ALICE").Get(), 0));
  EXPECT_EQ(E_INVALIDARG, alice->AddAccount(BStr(u"").Get(), 0));
  EXPECT_EQ(E_INVALIDARG, alice->AddAccount(BStr(u"LAB\\x").Get(), -1));
  ASSERT_EQ(S_OK, alice->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  VariantValue accounts;
  ASSERT_EQ(S_OK, User(u"alice")->get_Accounts(accounts.Ptr()));
  EXPECT_EQ((std::vector<std::u16string>{u"CORP\\alice", u"LAB\\alice", u"CORP\\aa"}), Rows(accounts.Get()));

  struct Case {
    const char16_t* account;
    const char16_t* owner;
  };
  const Case cases[] = {{u"LAB\\alice", u"alice"}, {u"lab\\ALICE", u"alice"}, {u"LAB\\nobody", u""}};
  for (const Case& c : cases) {
    BStr owner;
    ASSERT_EQ(S_OK, provider_->GetAccountOwner(BStr(c.account).Get(), &owner));
    EXPECT_EQ(c.owner, Text(owner)) << WideToUtf8(c.account);
  }

  // Another user cannot take one of alice's accounts, and the refused update stores nothing of its values.
  ComPtr<IICUser5> bob = User(u"bob");
  ASSERT_EQ(S_OK, bob->put_Title(BStr(u"Engineer").Get()));
  ASSERT_EQ(S_OK, bob->AddAccount(BStr(u"Corp\\Alice").Get(), 0));
  EXPECT_EQ(kTaken, bob->Update(VARIANT_FALSE));
  EXPECT_NE(std::u16string::npos, ErrorText().find(u"alice"));
  BStr title;
  ASSERT_EQ(S_OK, User(u"bob")->get_Title(&title));
  EXPECT_EQ(u"", Text(title));

  // Cleared accounts are free for another user.
  ASSERT_EQ(S_OK, alice->ClearAccounts());
  ASSERT_EQ(S_OK, alice->Update(VARIANT_FALSE));
  ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  BStr owner;
  ASSERT_EQ(S_OK, provider_->GetAccountOwner(BStr(u"CORP\\alice").Get(), &owner));
  EXPECT_EQ(u"bob", Text(owner));
}

TEST_F(UserRecords, AManagerMustBeAnotherUserAboveNoneOfItsSubordinates) {
  // bob works for alice.
  ComPtr<IICUser5> bob = User(u"bob");
  ASSERT_EQ(S_OK, bob->put_Manager(VariantValue(Id(0)).Get()));
  ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());

  struct Case {
    const char* what;
    VariantValue manager;
    HRESULT expected;
  };
  const Case cases[] = {
      {"herself", VariantValue(Id(0)), E_INVALIDARG},
      {"her own subordinate", VariantValue(Id(1)), E_INVALIDARG},
      {"an unknown user", VariantValue(LONG{4242}), E_INVALIDARG},
      {"another user", VariantValue(Id(2)), S_OK},
      {"none", VariantValue(), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IICUser5> alice = User(u"alice");
    ASSERT_EQ(S_OK, alice->put_Manager(c.manager.Get()));
    EXPECT_EQ(c.expected, alice->Update(VARIANT_FALSE));
  }
  EXPECT_EQ(E_INVALIDARG, User(u"alice")->put_Manager(VariantValue(u"boss").Get()));

  ComPtr<IICUsers> subordinates, offered;
  ASSERT_EQ(S_OK, User(u"alice")->GetUsers(VARIANT_FALSE, &subordinates));
  EXPECT_EQ(std::vector<std::u16string>{u"bob"}, Names(subordinates.Get()));
  ASSERT_EQ(S_OK, User(u"bob")->GetUsers(VARIANT_TRUE, &offered));
  EXPECT_EQ(std::vector<std::u16string>{u"carol"}, Names(offered.Get())) << "neither bob himself nor his manager";
}

TEST_F(UserRecords, OnlyTheServersAdministratorsMayChangeUsers) {
  struct Case {
    const char* who;
    int account;  // -1: the server itself
    HRESULT expected;
  };
  const Case cases[] = {{"the server itself", -1, S_OK}, {"an administrator", 0, S_OK}, {"another user", 1, E_ACCESSDENIED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    std::unique_ptr<ActingFor> acting;
    if (c.account >= 0) acting = std::make_unique<ActingFor>(static_cast<unsigned>(c.account));
    EXPECT_EQ(c.expected, KsCheckUserDatabaseWriter());
  }

  // A refused caller changes nothing.
  ComPtr<IICUser5> carol = User(u"carol");
  ASSERT_EQ(S_OK, carol->put_Title(BStr(u"Clerk").Get()));
  {
    ActingFor bob(1);
    EXPECT_EQ(E_ACCESSDENIED, carol->Update(VARIANT_FALSE));
    EXPECT_NE(std::u16string::npos, ErrorText().find(u"bob"));
    EXPECT_EQ(E_ACCESSDENIED, carol->put_Locked(VARIANT_TRUE));
  }
  BStr title;
  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(S_OK, User(u"carol")->get_Title(&title));
  ASSERT_EQ(S_OK, User(u"carol")->get_Locked(&locked));
  EXPECT_EQ(u"", Text(title));
  EXPECT_EQ(VARIANT_FALSE, locked);
}
