// The provider's own users beside the computer's accounts: made, found, given a record and group memberships, and
// deleted with everything stored of them; names every user is known by stay unique.
#include "ProviderTest.h"

#include <userdb/UserDatabaseProvider.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>

namespace {

const HRESULT kNoUser = HRESULT_FROM_WIN32(NERR_UserNotFound);

}  // namespace

class OwnUsers : public ProviderTest {
 protected:
  ComPtr<IICUser5> User(const VariantValue& key) {
    ComPtr<IICUser> user;
    ComPtr<IICUser5> record;
    if (SUCCEEDED(provider_->GetUser(key.Get(), &user)))
      EXPECT_EQ(S_OK, user->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&record)));
    return record;
  }
  std::vector<std::u16string> AllUsers() {
    ComPtr<IICUsers> users;
    EXPECT_EQ(S_OK, provider_->get_Users(&users));
    return Names(users.Get());
  }
};

TEST_F(OwnUsers, AUserIsMadeKeptBesideTheAccountsAndDeletedWithAllOfIt) {
  ComPtr<IICUser> made;
  ASSERT_EQ(S_OK, provider_->CreateUser(BStr(u"dora").Get(), &made)) << WideToUtf8(ErrorText());
  LONG id = 0;
  ASSERT_EQ(S_OK, made->get_Id(&id));
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob", u"dora"}), AllUsers());

  ComPtr<IICUser5> dora = User(VariantValue(id));
  ASSERT_TRUE(dora);
  ASSERT_EQ(S_OK, dora->put_FullName(BStr(u"Dora Dunn").Get()));
  ASSERT_EQ(S_OK, dora->AddAccount(BStr(u"CORP\\dora").Get(), 0));
  ASSERT_EQ(S_OK, dora->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  BStr fullName, owner;
  ASSERT_EQ(S_OK, User(VariantValue(u"DORA"))->get_FullName(&fullName));
  EXPECT_EQ(u"Dora Dunn", Text(fullName));

  // bob works for dora, and dora is one of the reviewers.
  ComPtr<IICUser5> bob = User(VariantValue(u"bob"));
  ASSERT_EQ(S_OK, bob->put_Manager(VariantValue(id).Get()));
  ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  ComPtr<IICGroup> reviewers;
  ComPtr<IICGroup3> group;
  ASSERT_EQ(S_OK, provider_->CreateGroup(BStr(u"Reviewers").Get(), &reviewers));
  ASSERT_EQ(S_OK, reviewers->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&group)));
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"dora").Get()));
  ComPtr<IICUsers> members;
  ASSERT_EQ(S_OK, group->get_Users(&members));
  EXPECT_EQ(std::vector<std::u16string>{u"dora"}, Names(members.Get()));

  ASSERT_EQ(S_OK, provider_->DeleteUser(VariantValue(u"dora").Get())) << WideToUtf8(ErrorText());
  EXPECT_FALSE(User(VariantValue(u"dora")));
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob"}), AllUsers());
  ASSERT_EQ(S_OK, provider_->GetAccountOwner(BStr(u"CORP\\dora").Get(), &owner));
  EXPECT_EQ(u"", Text(owner));
  VariantValue manager;
  ASSERT_EQ(S_OK, User(VariantValue(u"bob"))->get_Manager(manager.Ptr()));
  EXPECT_EQ(VT_NULL, manager.Get().vt);
  ComPtr<IICUsers> left;
  ASSERT_EQ(S_OK, group->get_Users(&left));
  EXPECT_TRUE(Names(left.Get()).empty());

  // The name is free again, for a new user with an empty record.
  ComPtr<IICUser> again;
  ASSERT_EQ(S_OK, provider_->CreateUser(BStr(u"dora").Get(), &again));
  BStr newName;
  ASSERT_EQ(S_OK, again->get_FullName(&newName));
  EXPECT_EQ(u"dora", Text(newName));
}

TEST_F(OwnUsers, ANameAnyUserIsKnownByIsRefused) {
  // bob is known as "Robert" in the vault.
  ComPtr<IICUser5> bob = User(VariantValue(u"bob"));
  ASSERT_EQ(S_OK, bob->put_Name(BStr(u"Robert").Get()));
  ASSERT_EQ(S_OK, bob->Save(0));
  ComPtr<IICUser> dora;
  ASSERT_EQ(S_OK, provider_->CreateUser(BStr(u"dora").Get(), &dora));
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"alice", kTaken},   {u"ALICE", kTaken},          {u"robert", kTaken},     {u"Dora", kTaken},
      {u"", E_INVALIDARG},  {u"CORP\\eve", E_INVALIDARG}, {u"Tab\there", E_INVALIDARG}, {u"eve", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IICUser> user;
    EXPECT_EQ(c.expected, provider_->CreateUser(BStr(c.name).Get(), &user));
    EXPECT_EQ(c.expected == S_OK, user != nullptr);
  }
}

TEST_F(OwnUsers, OnlyOwnUsersAreDeletedAndOnlyByAdministrators) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), provider_->DeleteUser(VariantValue(u"alice").Get()));
  EXPECT_EQ(kNoUser, provider_->DeleteUser(VariantValue(u"mallory").Get()));
  ComPtr<IICUser> dora;
  ASSERT_EQ(S_OK, provider_->CreateUser(BStr(u"dora").Get(), &dora));
  {
    ActingFor bob(1);  // bob is no administrator
    ComPtr<IICUser> refused;
    EXPECT_EQ(E_ACCESSDENIED, provider_->CreateUser(BStr(u"eve").Get(), &refused));
    EXPECT_EQ(E_ACCESSDENIED, provider_->DeleteUser(VariantValue(u"dora").Get()));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob", u"dora"}), AllUsers());
}
