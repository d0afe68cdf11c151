// The provider's own groups beside the machine's: made, named, described, given members and deleted through the
// user database's interfaces; the machine's groups stay the system's.
#include "ProviderTest.h"

#include <userdb/UserDatabaseProvider.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <algorithm>
#include <memory>

namespace {

// The names of the groups a user's own list of groups holds.
std::vector<std::u16string> GroupsOfUser(IICUserDB* provider, const char16_t* user) {
  std::vector<std::u16string> names;
  ComPtr<IICUser> found;
  ComPtr<IICGroups> groups;
  LONG count = 0;
  if (FAILED(provider->GetUser(VariantValue(user).Get(), &found)) || FAILED(found->get_Groups(&groups)) ||
      FAILED(groups->get_Count(&count)))
    return names;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IICGroup> group;
    BStr name;
    if (SUCCEEDED(groups->get_Item(VariantValue(i).Get(), &group)) && SUCCEEDED(group->get_Name(&name)))
      names.push_back(ProviderTest::Text(name));
  }
  return names;
}

bool Holds(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const HRESULT kSystems = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
const HRESULT kNoGroup = HRESULT_FROM_WIN32(NERR_GroupNotFound);

}  // namespace

class OwnGroups : public ProviderTest {
 protected:
  ComPtr<IICGroup3> Group(const VariantValue& key) {
    ComPtr<IICGroup> group;
    ComPtr<IICGroup3> own;
    if (SUCCEEDED(provider_->GetGroup(key.Get(), &group)))
      EXPECT_EQ(S_OK, group->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&own)));
    return own;
  }
  static std::vector<std::u16string> MemberNames(IICGroup* group) {
    ComPtr<IICUsers> users;
    if (!group || FAILED(group->get_Users(&users))) return {};
    return Names(users.Get());
  }
};

TEST_F(OwnGroups, AGroupIsMadeDescribedGivenMembersAndReadBack) {
  ComPtr<IICGroup> made;
  ASSERT_EQ(S_OK, provider_->CreateGroup(BStr(u"Reviewers").Get(), &made)) << WideToUtf8(ErrorText());
  LONG id = 0;
  ASSERT_EQ(S_OK, made->get_Id(&id));
  ComPtr<IICGroup3> group = Group(VariantValue(id));
  ASSERT_TRUE(group);
  ASSERT_EQ(S_OK, group->put_Name(BStr(u"Design reviewers").Get()));
  ASSERT_EQ(S_OK, group->put_DisplayName(BStr(u"Design Review Board").Get()));
  ASSERT_EQ(S_OK, group->put_Description(BStr(u"Approves drawings").Get()));
  ASSERT_EQ(S_OK, group->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"bob").Get()));
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"alice").Get()));
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"alice").Get()));  // once a member, still one
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), group->AddUser(VariantValue(u"mallory").Get()));

  EXPECT_FALSE(Group(VariantValue(u"Reviewers"))) << "the old name is gone";
  ComPtr<IICGroup3> read = Group(VariantValue(u"design REVIEWERS"));
  ASSERT_TRUE(read);
  BStr name, display, description;
  ASSERT_EQ(S_OK, read->get_Name(&name));
  ASSERT_EQ(S_OK, read->get_DisplayName(&display));
  ASSERT_EQ(S_OK, read->get_Description(&description));
  EXPECT_EQ(u"Design reviewers", Text(name));
  EXPECT_EQ(u"Design Review Board", Text(display));
  EXPECT_EQ(u"Approves drawings", Text(description));
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob"}), MemberNames(read.Get()));

  ASSERT_EQ(S_OK, read->RemoveUser(VariantValue(u"alice").Get()));
  EXPECT_EQ(std::vector<std::u16string>{u"bob"}, MemberNames(Group(VariantValue(id)).Get()));
  // A user's own list of groups says the same.
  EXPECT_TRUE(Holds(GroupsOfUser(provider_.Get(), u"bob"), u"Design reviewers"));
  EXPECT_FALSE(Holds(GroupsOfUser(provider_.Get(), u"alice"), u"Design reviewers"));

  // The group is listed with the machine's.
  ComPtr<IICGroups> all;
  ASSERT_EQ(S_OK, provider_->get_Groups(&all));
  ComPtr<IICGroup> listed;
  EXPECT_EQ(S_OK, all->get_Item(VariantValue(u"Design reviewers").Get(), &listed));
}

TEST_F(OwnGroups, ANameMustBePlainAndFree) {
  ComPtr<IICGroup> first;
  ASSERT_EQ(S_OK, provider_->CreateGroup(BStr(u"Reviewers").Get(), &first));
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"staff", kTaken},      // a machine group's
      {u"REVIEWERS", kTaken},  // an own group's, case ignored
      {u"", E_INVALIDARG},
      {u"LAB\\Reviewers", E_INVALIDARG},
      {u"Line\nbreak", E_INVALIDARG},
      {u"Approvers", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IICGroup> group;
    EXPECT_EQ(c.expected, provider_->CreateGroup(BStr(c.name).Get(), &group));
    EXPECT_EQ(c.expected == S_OK, group != nullptr);
  }
  // A rename to a taken name stores nothing of the update.
  ComPtr<IICGroup3> approvers = Group(VariantValue(u"Approvers"));
  ASSERT_EQ(S_OK, approvers->put_Description(BStr(u"Sign off").Get()));
  ASSERT_EQ(S_OK, approvers->put_Name(BStr(u"Staff").Get()));
  EXPECT_EQ(kTaken, approvers->Update(VARIANT_FALSE));
  BStr description;
  ASSERT_EQ(S_OK, Group(VariantValue(u"Approvers"))->get_Description(&description));
  EXPECT_EQ(u"", Text(description));
}

TEST_F(OwnGroups, OnlyOwnGroupsAreChangedOrDeletedAndOnlyByAdministrators) {
  ComPtr<IICGroup3> staff = Group(VariantValue(u"staff"));
  ASSERT_TRUE(staff);
  EXPECT_EQ(kSystems, staff->put_Name(BStr(u"crew").Get()));
  EXPECT_EQ(kSystems, staff->AddUser(VariantValue(u"bob").Get()));
  EXPECT_EQ(kSystems, provider_->DeleteGroup(VariantValue(u"staff").Get()));
  EXPECT_EQ(kNoGroup, provider_->DeleteGroup(VariantValue(u"nosuchgroup").Get()));

  ComPtr<IICGroup> made;
  ASSERT_EQ(S_OK, provider_->CreateGroup(BStr(u"Reviewers").Get(), &made));
  {
    ActingFor bob(1);  // bob is no administrator
    ComPtr<IICGroup> refused;
    EXPECT_EQ(E_ACCESSDENIED, provider_->CreateGroup(BStr(u"Mine").Get(), &refused));
    EXPECT_EQ(E_ACCESSDENIED, provider_->DeleteGroup(VariantValue(u"Reviewers").Get()));
    EXPECT_EQ(E_ACCESSDENIED, Group(VariantValue(u"Reviewers"))->AddUser(VariantValue(u"bob").Get()));
  }
  EXPECT_TRUE(Group(VariantValue(u"Reviewers")));
  EXPECT_FALSE(Group(VariantValue(u"Mine")));
  EXPECT_TRUE(MemberNames(Group(VariantValue(u"Reviewers")).Get()).empty());

  ASSERT_EQ(S_OK, provider_->DeleteGroup(VariantValue(u"reviewers").Get()));
  EXPECT_FALSE(Group(VariantValue(u"Reviewers")));
}
