// The direct provider's users and groups over the machine's accounts: lookups by name, SID and number, group
// membership, account lists, the account kinds, a disabled account, and values held until they are saved.
#include "UserDbTestSupport.h"

#include "CICUserDatabase.h"

#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Directory/Ldap.h>

#include <algorithm>
#include <vector>

namespace {

const HRESULT kDirectoryDown = HRESULT_FROM_WIN32(LdapMapErrorToWin32(LDAP_SERVER_DOWN));
const HRESULT kNoUser = HRESULT_FROM_WIN32(NERR_UserNotFound);
const HRESULT kNoGroup = HRESULT_FROM_WIN32(NERR_GroupNotFound);

std::u16string Text(const BStr& text) { return std::u16string(text.View()); }

std::vector<std::u16string> Texts(const VARIANT& list) {
  std::vector<std::u16string> texts;
  if (list.vt != (VT_ARRAY | VT_BSTR)) return texts;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list.parray, 1, &lower);
  SafeArrayGetUBound(list.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BStr text;
    SafeArrayGetElement(list.parray, &i, &text);
    texts.push_back(Text(text));
  }
  return texts;
}

// The first string of each account of an account list.
std::vector<std::u16string> AccountNames(const VARIANT& list) {
  std::vector<std::u16string> names;
  if (list.vt != (VT_ARRAY | VT_BSTR) || SafeArrayGetDim(list.parray) != 2) return names;
  LONG upper = -1;
  SafeArrayGetUBound(list.parray, 2, &upper);
  for (LONG j = 0; j <= upper; ++j) {
    BStr text;
    LONG at[2] = {0, j};
    SafeArrayGetElement(list.parray, at, &text);
    names.push_back(Text(text));
  }
  return names;
}

}  // namespace

class DirectProvider : public UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    std::ofstream(root_.path() + "/accounts") << CvWithTestAccountIds("user:alice:{0}:{0}:Alice Archer:x\n"
                                                                      "user:bob:{1}:{1}::x\n"
                                                                      "user:carol:{2}:{2}::!x\n"
                                                                      "group:alice:{0}:\ngroup:bob:{1}:\n"
                                                                      "group:carol:{2}:\n"
                                                                      "group:staff:2000:alice,bob\n");
    ASSERT_EQ(S_OK, CICUserDatabase::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&provider_)));
  }
  ComPtr<IICUser> User(const char16_t* account) {
    ComPtr<IICUser> user;
    EXPECT_EQ(S_OK, provider_->GetUserByAccount(BStr(account).Get(), &user));
    return user;
  }

  ComPtr<IICUserDB6> provider_;
};

TEST_F(DirectProvider, UsersAreFoundByNameSidAndId) {
  struct Case {
    const char* what;
    VariantValue key;
    HRESULT expected;
    const char16_t* account;
  };
  const Case cases[] = {
      {"a bare name", VariantValue(u"alice"), S_OK, u"alice"},
      {"a name of this computer", VariantValue(u".\\bob"), S_OK, u"bob"},
      {"a SID", VariantValue(CvWithTestAccountIds(u"S-1-22-1-{0}").c_str()), S_OK, u"alice"},
      {"a user id", VariantValue(static_cast<LONG>(CvTestAccountId(1))), S_OK, u"bob"},
      {"an unknown name", VariantValue(u"mallory"), kNoUser, nullptr},
      {"an unknown user id", VariantValue(LONG{4242}), kNoUser, nullptr},
      {"a group's SID", VariantValue(u"S-1-22-2-2000"), kNoUser, nullptr},
      {"another domain's user", VariantValue(u"FARAWAY\\alice"), kDirectoryDown, nullptr},
      {"a key of another type", VariantValue(1.5), E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IICUser> user;
    EXPECT_EQ(c.expected, provider_->GetUser(c.key.Get(), &user));
    ASSERT_EQ(c.account != nullptr, user != nullptr);
    if (!user) continue;
    BStr account, sid;
    EXPECT_EQ(S_OK, user->get_AccountName(&account));
    EXPECT_EQ(c.account, Text(account));
    EXPECT_EQ(S_OK, user->get_Sid(&sid));
    EXPECT_EQ(CvWithTestAccountIds(c.account == std::u16string(u"alice") ? u"S-1-22-1-{0}" : u"S-1-22-1-{1}"),
              Text(sid));
  }
}

TEST_F(DirectProvider, GroupsAreFoundByNameSidAndNumber) {
  struct Case {
    const char* what;
    VariantValue key;
    HRESULT expected;
    const char16_t* name;
    LONG number;
  };
  const Case cases[] = {
      {"a name", VariantValue(u"staff"), S_OK, u"staff", 2000},
      {"a SID", VariantValue(u"S-1-22-2-2000"), S_OK, u"staff", 2000},
      {"a number", VariantValue(LONG{2000}), S_OK, u"staff", 2000},
      {"a built-in group", VariantValue(u"BUILTIN\\Users"), S_OK, u"Users", -545},
      {"a built-in group's number", VariantValue(LONG{-544}), S_OK, u"Administrators", -544},
      {"an unknown name", VariantValue(u"nosuchgroup"), kNoGroup, nullptr, 0},
      {"another domain's group", VariantValue(u"FARAWAY\\Staff"), kDirectoryDown, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IICGroup> group;
    EXPECT_EQ(c.expected, provider_->GetGroup(c.key.Get(), &group));
    ASSERT_EQ(c.name != nullptr, group != nullptr);
    if (!group) continue;
    BStr name;
    LONG number = 0;
    EXPECT_EQ(S_OK, group->get_Name(&name));
    EXPECT_EQ(c.name, Text(name));
    EXPECT_EQ(S_OK, group->get_Id(&number));
    EXPECT_EQ(c.number, number);
  }
  ComPtr<IICGroup> byNumber;
  EXPECT_EQ(S_OK, provider_->GetGroupById(2000, &byNumber));
  EXPECT_NE(std::u16string::npos,
            [&] {
              ComPtr<IICGroup> missing;
              provider_->GetGroup(VariantValue(u"FARAWAY\\Staff").Get(), &missing);
              return ErrorText();
            }()
                .find(u"FARAWAY"));
}

TEST_F(DirectProvider, MembershipIsTheMachinesGroups) {
  ComPtr<IICGroup> staff;
  ASSERT_EQ(S_OK, provider_->GetGroup(VariantValue(u"staff").Get(), &staff));
  ComPtr<IICUsers> members;
  ASSERT_EQ(S_OK, staff->get_Users(&members));
  LONG count = 0;
  EXPECT_EQ(S_OK, members->get_Count(&count));
  EXPECT_EQ(2, count);
  ComPtr<IICUser> second;
  ASSERT_EQ(S_OK, members->get_Item(VariantValue(LONG{1}).Get(), &second));
  BStr name;
  second->get_AccountName(&name);
  EXPECT_EQ(u"bob", Text(name));
  ComPtr<IICUser> notMember;
  EXPECT_EQ(kNoUser, members->get_Item(VariantValue(u"carol").Get(), &notMember));
  EXPECT_EQ(E_INVALIDARG, members->get_Item(VariantValue(LONG{2}).Get(), &notMember));

  // Machine groups hold users only.
  ComPtr<IICGroup2> staff2;
  ASSERT_EQ(S_OK, staff->QueryInterface(IID_IICGroup2, reinterpret_cast<void**>(&staff2)));
  ComPtr<IICGroups> contained;
  ASSERT_EQ(S_OK, staff2->get_Groups(&contained));
  EXPECT_EQ(S_OK, contained->get_Count(&count));
  EXPECT_EQ(0, count);

  // A user's groups, with and without the domain's global groups: on a machine in no domain there are none.
  for (VARIANT_BOOL nested : {VARIANT_FALSE, VARIANT_TRUE}) {
    VariantValue groups;
    ASSERT_EQ(S_OK, provider_->GetGroupsOfUser(BStr(u"alice").Get(), nested, &groups));
    const auto names = Texts(groups.Get());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), u"staff"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), u"Users"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), u"carol"));
  }
  VariantValue none;
  EXPECT_EQ(kNoUser, provider_->GetGroupsOfUser(BStr(u"mallory").Get(), VARIANT_FALSE, &none));
  EXPECT_EQ(VT_EMPTY, none.Type());
}

TEST_F(DirectProvider, AccountListsNameTheUsersASelectorStandsFor) {
  SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  const char16_t* given[] = {u"alice", u"staff", u"nobody"};
  for (LONG i = 0; i < 3; ++i) {
    VariantValue name(given[i]);
    SafeArrayPutElement(names, &i, name.Ptr());
  }
  VariantValue list;
  list.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  list.Ptr()->parray = names;

  struct Case {
    const char* what;
    VariantValue selector;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"every user", VariantValue(), {u"alice", u"bob", u"carol"}},
      {"a group's number", VariantValue(LONG{2000}), {u"alice", u"bob"}},
      {"names: the users among them", list, {u"alice"}},
      {"one name of no user", VariantValue(u"staff"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariantValue accounts;
    ASSERT_EQ(S_OK, provider_->GetAccountList(c.selector.Get(), 7, &accounts));
    EXPECT_EQ(c.expected, AccountNames(accounts.Get()));
    if (c.expected.empty()) {
      EXPECT_EQ(VT_EMPTY, accounts.Type());
    }
  }
  VariantValue accounts;
  EXPECT_EQ(kNoGroup, provider_->GetAccountList(VariantValue(LONG{4242}).Get(), 7, &accounts));
}

TEST_F(DirectProvider, ObjectKindsOfNames) {
  struct Case {
    const char16_t* name;
    HRESULT expected;
    LONG kind;
  };
  const Case cases[] = {
      {u"alice", S_OK, ICUDB_OBJECT_USER},
      {u"staff", S_OK, ICUDB_OBJECT_GROUP},
      {u"BUILTIN\\Administrators", S_OK, ICUDB_OBJECT_GROUP},
      {u"nobody", S_OK, ICUDB_OBJECT_UNKNOWN},
      {u"FARAWAY\\alice", kDirectoryDown, ICUDB_OBJECT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    LONG kind = 99;
    EXPECT_EQ(c.expected, provider_->GetObjectType(BStr(c.name).Get(), &kind));
    EXPECT_EQ(c.kind, kind);
  }
}

TEST_F(DirectProvider, ADisabledAccountIsReportedAndALockIsStoredAtOnce) {
  for (const char16_t* account : {u"alice", u"carol"}) {
    ComPtr<IICUser2> user;
    ASSERT_EQ(S_OK, User(account)->QueryInterface(IID_IICUser2, reinterpret_cast<void**>(&user)));
    VARIANT_BOOL disabled = 7;
    EXPECT_EQ(S_OK, user->get_Disabled(&disabled));
    EXPECT_EQ(account == std::u16string(u"carol") ? VARIANT_TRUE : VARIANT_FALSE, disabled);
  }
  ComPtr<IICUser4> alice;
  ASSERT_EQ(S_OK, User(u"alice")->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&alice)));
  ASSERT_EQ(S_OK, alice->put_Locked(VARIANT_TRUE));
  VARIANT_BOOL locked = VARIANT_FALSE;
  BStr name;
  EXPECT_EQ(S_OK, provider_->CheckAccount(nullptr, BStr(u"alice").Get(), &locked, &name));
  EXPECT_EQ(VARIANT_TRUE, locked);
  EXPECT_EQ(S_OK, alice->get_Locked(&locked));
  EXPECT_EQ(VARIANT_TRUE, locked);
}

TEST_F(DirectProvider, ValuesSetOnAUserAreStoredBySaveOnly) {
  ComPtr<IICUser> alice = User(u"alice");
  ASSERT_EQ(S_OK, alice->put_Email(BStr(u"alice@example.org").Get()));
  ASSERT_EQ(S_OK, alice->put_Name(BStr(u"Alice's list").Get()));
  BStr name;
  EXPECT_EQ(S_OK, alice->get_Name(&name));
  EXPECT_EQ(u"Alice's list", Text(name));
  auto stored = [&](VARIANT_BOOL id) {
    VariantValue value;
    EXPECT_EQ(S_OK, provider_->GetUserValue(BStr(u"alice").Get(), id, &value));
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string(u"<none>");
  };
  EXPECT_EQ(u"", stored(1));
  EXPECT_EQ(u"alice", stored(4));

  ASSERT_EQ(S_OK, alice->Save(0));
  EXPECT_EQ(u"alice@example.org", stored(1));
  EXPECT_EQ(u"Alice's list", stored(4));
  EXPECT_EQ(u"<none>", stored(9));

  // Another mode forgets what was set since.
  ASSERT_EQ(S_OK, alice->put_Email(BStr(u"other@example.org").Get()));
  ASSERT_EQ(S_OK, alice->Save(1));
  BStr email;
  EXPECT_EQ(S_OK, alice->get_Email(&email));
  EXPECT_EQ(u"alice@example.org", Text(email));
}

// The users' table of names carries what the console's user lists show, as the users' records hold it: the full
// name, the initials, title, description and unit, and whether the user is active and locked.
TEST_F(DirectProvider, TheUsersTableCarriesFullNamesAndStates) {
  ComPtr<IICUser5> alice, bob;
  ASSERT_EQ(S_OK, User(u"alice")->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&alice)));
  ASSERT_EQ(S_OK, User(u"bob")->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&bob)));
  ASSERT_EQ(S_OK, alice->put_Locked(VARIANT_TRUE));
  ASSERT_EQ(S_OK, alice->put_Initials(BStr(u"AA").Get()));
  ASSERT_EQ(S_OK, alice->put_Title(BStr(u"Surveyor").Get()));
  ASSERT_EQ(S_OK, alice->put_Description(BStr(u"Site plans").Get()));
  ASSERT_EQ(S_OK, alice->put_OrganizationalUnit(BStr(u"Dredging").Get()));
  ASSERT_EQ(S_OK, alice->Update(VARIANT_FALSE));
  ASSERT_EQ(S_OK, bob->put_FullName(BStr(u"Bob Barker").Get()));
  ASSERT_EQ(S_OK, bob->put_Active(VARIANT_FALSE));
  ASSERT_EQ(S_OK, bob->Update(VARIANT_FALSE));
  ComPtr<IICUsers> users;
  ASSERT_EQ(S_OK, provider_->get_Users(&users));
  VariantValue table;
  ASSERT_EQ(S_OK, users->get_Names(&table));
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, table.Type());
  SAFEARRAY* array = table.Get().parray;
  ASSERT_EQ(2u, SafeArrayGetDim(array));
  LONG columns = -1, rows = -1;
  SafeArrayGetUBound(array, 1, &columns);
  SafeArrayGetUBound(array, 2, &rows);
  EXPECT_EQ(16, columns);
  ASSERT_EQ(2, rows);
  auto cell = [&](LONG row, LONG column) {
    VariantValue value;
    LONG at[2] = {column, row};
    EXPECT_EQ(S_OK, SafeArrayGetElement(array, at, &value));
    return value;
  };
  auto text = [&](LONG row, LONG column) {
    VariantValue value = cell(row, column);
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string();
  };
  struct Row {
    const char16_t* name;
    const char16_t* fullName;
    std::vector<std::u16string> details;  // initials, title, description, unit
    bool active;
    bool locked;
  } expected[] = {{u"alice", u"Alice Archer", {u"AA", u"Surveyor", u"Site plans", u"Dredging"}, true, true},
                  {u"bob", u"Bob Barker", {u"", u"", u"", u""}, false, false},
                  {u"carol", u"", {u"", u"", u"", u""}, true, false}};
  for (LONG row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(static_cast<LONG>(CvTestAccountId(row)), cell(row, 0).Get().lVal);
    EXPECT_EQ(expected[row].name, text(row, 1));
    EXPECT_EQ(expected[row].fullName, text(row, 2));
    EXPECT_EQ(expected[row].details,
              (std::vector<std::u16string>{text(row, 3), text(row, 4), text(row, 5), text(row, 6)}));
    EXPECT_EQ(expected[row].active ? VARIANT_TRUE : VARIANT_FALSE, cell(row, 8).Get().boolVal);
    EXPECT_EQ(expected[row].locked ? VARIANT_TRUE : VARIANT_FALSE, cell(row, 16).Get().boolVal);
  }
}

// A user cannot be given a name another user is known by, as account or as work-list name; nothing is stored then.
TEST_F(DirectProvider, ANameTakenByAnotherUserIsRefused) {
  const HRESULT kTaken = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  ComPtr<IICUser> alice = User(u"alice");
  ASSERT_EQ(S_OK, alice->put_Name(BStr(u"Alicia").Get()));
  ASSERT_EQ(S_OK, alice->Save(0));
  struct Case {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {{u"alice", kTaken}, {u"ALICE", kTaken}, {u"alicia", kTaken}, {u"Bobby", S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    ComPtr<IICUser> bob = User(u"bob");
    ASSERT_EQ(S_OK, bob->put_Name(BStr(c.name).Get()));
    EXPECT_EQ(c.expected, bob->Save(0));
    BStr stored;
    EXPECT_EQ(S_OK, User(u"bob")->get_Name(&stored));
    EXPECT_EQ(c.expected == S_OK ? std::u16string(c.name) : std::u16string(u"bob"), Text(stored));
  }
}
