// The accounts a repository lists and shows: this computer's local groups (the test accounts on the temporary state
// root), limited by the server's group prefix, the user database's groups when the server is set to use them, and
// users' names as the user database knows them, in the display formats of the server's setting.
#include "repository/CKSDocumentRepository.h"
#include "EdmAccountsTest.h"
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"
#include "ListingUserDatabase.h"
#include "edm/KsUserDisplayName.h"
#include "repository/KsUserGroupCache.h"

#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <userdb/UserDatabaseProvider_NotImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using edm::KsUserDisplayName;

TEST(KsUserDisplayNameTest, TheFormatChoosesHowNamesAreCombined) {
  const struct Case {
    DWORD format;
    const char16_t* full;
    const char16_t* extra1;
    const char16_t* extra2;
    const char16_t* shown;
  } cases[] = {
      {0, u"Alice Archer", u"", u"", u"alice (Alice Archer)"},
      {1, u"Alice Archer", u"", u"", u"Alice Archer"},
      {2, u"Alice Archer", u"Design", u"Hall B", u"Alice Archer (Design)"},
      {2, u"Alice Archer", u"", u"Hall B", u"Alice Archer"},
      {3, u"Alice Archer", u"Design", u"Hall B", u"Alice Archer (Hall B)"},
      {3, u"Alice Archer", u"Design", u"", u"Alice Archer"},
      {7, u"Alice Archer", u"", u"", u"alice (Alice Archer)"},  // an unknown format counts as the first
      {0, u"", u"", u"", u"alice"},                             // no full name: the account
      {2, u"", u"Design", u"", u"alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(std::u16string(c.shown), KsUserDisplayName(c.format, u"alice", c.full, c.extra1, c.extra2));
  }
  EXPECT_EQ(511u, KsUserDisplayName(1, u"a", std::u16string(600, u'x'), u"", u"").size());
}

std::vector<std::u16string> Texts(const VARIANT& list) {
  std::vector<std::u16string> texts;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, list.vt);
  if (list.vt != (VT_ARRAY | VT_BSTR)) return texts;
  LONG upper = -1;
  SafeArrayGetUBound(list.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(list.parray, &i, &text));
    texts.emplace_back(text ? text : u"");
    SysFreeString(text);
  }
  return texts;
}

VariantValue GroupList(std::initializer_list<const char16_t*> names) {
  VariantValue list;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  LONG i = 0;
  for (const char16_t* name : names) {
    BStr text(name);
    SafeArrayPutElement(array, &i, text.Get());
    ++i;
  }
  list.Ptr()->vt = VT_ARRAY | VT_BSTR;
  list.Ptr()->parray = array;
  return list;
}

TEST(KsUserGroupCacheTest, OneCallerRefreshesAnExpiredListWhileTheOthersKeepThePreviousOne) {
  constexpr uint64_t kMinute = 600000000ull;
  uint64_t now = 1000;
  repository::KsUserGroupCache cache([&] { return now; });
  VariantValue got;
  bool claimed = true;
  auto get = [&](DWORD timeout) {
    got.Clear();
    return cache.Get(timeout, got.Ptr(), &claimed);
  };
  // Nothing kept yet: every caller builds the list, none claims.
  EXPECT_EQ(S_FALSE, get(5));
  EXPECT_FALSE(claimed);
  EXPECT_EQ(S_FALSE, get(5));
  ASSERT_EQ(S_OK, cache.Store(5, GroupList({u"PC\\first"}).Get()));
  ASSERT_EQ(S_OK, get(5));
  EXPECT_EQ(std::vector<std::u16string>{u"PC\\first"}, Texts(got.Get()));
  // Expired: the first caller claims the refresh, the second still receives the kept list.
  now += 5 * kMinute;
  EXPECT_EQ(S_FALSE, get(5));
  EXPECT_TRUE(claimed);
  ASSERT_EQ(S_OK, get(5));
  EXPECT_EQ(std::vector<std::u16string>{u"PC\\first"}, Texts(got.Get()));
  // A failed refresh leaves the list; the next caller tries again and stores the new one.
  cache.Abandon();
  EXPECT_EQ(S_FALSE, get(5));
  EXPECT_TRUE(claimed);
  ASSERT_EQ(S_OK, cache.Store(5, GroupList({u"PC\\second"}).Get()));
  ASSERT_EQ(S_OK, get(5));
  EXPECT_EQ(std::vector<std::u16string>{u"PC\\second"}, Texts(got.Get()));
  // A timeout of 0 keeps nothing and hands out nothing.
  EXPECT_EQ(S_FALSE, get(0));
  EXPECT_EQ(VT_EMPTY, got.Type());
  ASSERT_EQ(S_OK, cache.Store(0, GroupList({u"PC\\third"}).Get()));
  ASSERT_EQ(S_OK, get(5));
  EXPECT_EQ(std::vector<std::u16string>{u"PC\\second"}, Texts(got.Get()));
}

class EdmRepositoryAccountsTest : public EdmAccountsTest<EdmModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    std::ofstream(StateRoot() + "/accounts", std::ios::app)
        << KsTestIds("group:ENG_Designers:{4}:alice\ngroup:eng_lower:{5}:bob\n");
    KsTestForgetSecurityCaches();
  }
  static void PutSetting(const char16_t* subkey, const char16_t* name, DWORD type, const void* data, DWORD size) {
    const std::u16string path = std::u16string(KsGetProductRoot()) + subkey;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
  }
  static void PutDword(const char16_t* subkey, const char16_t* name, DWORD value) {
    PutSetting(subkey, name, REG_DWORD, &value, sizeof value);
  }
  static std::u16string Computer() {
    char16_t buffer[256] = {};
    DWORD size = 256;
    EXPECT_TRUE(GetComputerNameW(buffer, &size));
    return buffer;
  }
  ComPtr<CKSDocumentRepository> repository_{[] {
    ComPtr<CKSDocumentRepository> made;
    made.Attach(new CKSDocumentRepository(nullptr));
    return made;
  }()};
};

TEST_F(EdmRepositoryAccountsTest, LocalGroupsAreListedByComputerAndLimitedByThePrefix) {
  VariantValue groups;
  ASSERT_EQ(S_OK, repository_->GetUserGroups(groups.Ptr())) << Text();
  const std::u16string computer = Computer();
  std::vector<std::u16string> all = Texts(groups.Get());
  for (const char16_t* group : {u"users", u"ENG_Designers", u"eng_lower"}) {
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), computer + u"\\" + group)) << WideToUtf8(group);
  }
  // Case counts; the prefix is taken off the names.
  const char16_t prefix[] = u"ENG_";
  PutSetting(u"\\Server", u"UserGroupPrefix", REG_SZ, prefix, sizeof prefix);
  ASSERT_EQ(S_OK, repository_->GetUserGroups(groups.Ptr())) << Text();
  EXPECT_EQ(std::vector<std::u16string>{computer + u"\\Designers"}, Texts(groups.Get()));

  VARIANT_BOOL uses = VARIANT_TRUE;
  ASSERT_EQ(S_OK, repository_->get_UsesICSecurityGroups(&uses));
  EXPECT_EQ(VARIANT_FALSE, uses);
  // With the user database's groups the computer is not asked: this user database offers no group list.
  PutDword(u"\\OML", u"UseICSecurityGroups", 1);
  ASSERT_EQ(S_OK, repository_->get_UsesICSecurityGroups(&uses));
  EXPECT_EQ(VARIANT_TRUE, uses);
  EXPECT_EQ(E_NOINTERFACE, repository_->GetUserGroups(groups.Ptr()));
  EXPECT_EQ(VT_EMPTY, groups.Get().vt);
  EXPECT_EQ(E_POINTER, repository_->GetUserGroups(nullptr));
}

TEST_F(EdmRepositoryAccountsTest, UsersAreShownAsTheServersFormatSays) {
  BStr name;
  // The user database here gives every account its own name as the full name.
  ASSERT_EQ(S_OK, repository_->GetFullUserName(BStr(u"bob").Get(), VARIANT_FALSE, &name)) << Text();
  EXPECT_EQ(u"bob", std::u16string(name.View()));
  ASSERT_EQ(S_OK, repository_->GetFullUserName(BStr(u"bob").Get(), VARIANT_TRUE, &name)) << Text();
  EXPECT_EQ(u"bob (bob)", std::u16string(name.View()));
  PutDword(u"\\Server\\UserDatabase", u"UserNameFormat", 1);
  ASSERT_EQ(S_OK, repository_->GetFullUserName(BStr(u"bob").Get(), VARIANT_TRUE, &name)) << Text();
  EXPECT_EQ(u"bob", std::u16string(name.View()));
  EXPECT_EQ(E_INVALIDARG, repository_->GetFullUserName(nullptr, VARIANT_TRUE, &name));
  EXPECT_EQ(E_POINTER, repository_->GetFullUserName(BStr(u"bob").Get(), VARIANT_TRUE, nullptr));

  VARIANT_BOOL fqdn = VARIANT_TRUE;
  ASSERT_EQ(S_OK, repository_->IsFQDNSSupported(&fqdn));
  EXPECT_EQ(VARIANT_FALSE, fqdn);
  PutDword(u"\\Server", u"EnableFQDNS", 1);
  ASSERT_EQ(S_OK, repository_->IsFQDNSSupported(&fqdn));
  EXPECT_EQ(VARIANT_TRUE, fqdn);
}

TEST_F(EdmRepositoryAccountsTest, AccountNamesAreValidatedOnThisComputer) {
  const std::u16string computer = Computer();
  const struct Case {
    std::u16string name;
    LONG kind;
    HRESULT hr;
  } cases[] = {
      {u"alice", 0, S_OK},
      {computer + u"\\bob", 0, S_OK},
      {u"bob@" + computer, 0, S_OK},
      {u"users", 1, S_OK},
      {computer + u"\\users", 1, S_OK},
      {u"nobody", 0, HRESULT_FROM_WIN32(2221)},
      {u"nogroup", 1, HRESULT_FROM_WIN32(2220)},
      {u"\\alice", 0, E_INVALIDARG},             // a backslash first
      {computer + u"\\a\\b", 0, E_INVALIDARG},  // two backslashes
      {u"OTHERDOMAIN\\alice", 0, E_INVALIDARG},  // a domain this computer is in no domain of
      {u"", 0, E_INVALIDARG},
      {u"alice", 2, E_NOTIMPL},
      {u"alice", 3, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name) + " kind " + std::to_string(c.kind));
    VARIANT_BOOL valid = c.hr == S_OK ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(c.hr, repository_->get_ValidWindowsAccountName(BStr(c.name.c_str()).Get(), c.kind, &valid));
    EXPECT_EQ(c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, valid);
  }
  EXPECT_EQ(E_POINTER, repository_->get_ValidWindowsAccountName(BStr(u"alice").Get(), 0, nullptr));
}

class EdmRepositoryServerUsersTest : public EdmRepositoryAccountsTest {
 protected:
  // Puts the listing user database in place of the fixture's one (both answer the section's log-on).
  void UseListingDatabase(LONG columns) {
    ReplaceUserDatabase(columns == 4 ? &ListingUserDatabase::Make4 : &ListingUserDatabase::Make3);
  }
};

TEST_F(EdmRepositoryServerUsersTest, TheVaultsUsersAreListedWithTheNamesTheFormatGives) {
  // alice makes bob's work list too, which takes the right to change the vault's configuration: a new vault keeps
  // it to its administrators, who give it to her.
  ASSERT_NO_FATAL_FAILURE(SecureConfiguration(u"O:SYG:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;WD)"));
  ComPtr<IKSSection> bobs = SectionOf(kTestBob);
  ComPtr<IKSSection> alices = SectionOf(kTestAlice);
  ASSERT_TRUE(alices && bobs);
  ASSERT_EQ(S_OK, repository_->InitializeSection(alices.Get())) << Text();
  // alice and bob have work lists in the vault's work area; the shared work list stands for no user.
  ComPtr<IKSContext> root, made;
  ASSERT_EQ(S_OK, alices->get_Context(&root)) << Text();
  ComPtr<IKSContext2> root2;
  ASSERT_EQ(S_OK, root->QueryInterface(IID_IKSContext2, reinterpret_cast<void**>(&root2)));
  for (const char16_t* user : {u"alice", u"bob"}) {
    ASSERT_EQ(S_OK, root2->GetUserContextEx(BStr(user).Get(), VARIANT_TRUE, made.ReleaseAndGetAddressOf())) << Text();
  }
  ASSERT_EQ(S_OK, root2->GetUserContextEx(BStr(u"*").Get(), VARIANT_FALSE, made.ReleaseAndGetAddressOf())) << Text();
  VariantValue users;
  ASSERT_EQ(S_OK, repository_->GetServerUsers(users.Ptr())) << Text();
  std::vector<std::u16string> names;
  if (users.Type() == (VT_ARRAY | VT_VARIANT)) {
    LONG upper = -1;
    SafeArrayGetUBound(users.Get().parray, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      VariantValue name;
      SafeArrayGetElement(users.Get().parray, &i, name.Ptr());
      if (name.Type() == VT_BSTR) names.emplace_back(name.Get().bstrVal);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob"}), names);

  ASSERT_NO_FATAL_FAILURE(UseListingDatabase(4));
  using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
  const struct Case {
    DWORD format;
    Rows rows;
  } cases[] = {
      {0, {{u"alice", u"alice (Alice Archer)"}, {u"bob", u"bob (Bob Baker)"}, {u"carol", u"carol"}}},
      {1, {{u"alice", u"Alice Archer"}, {u"bob", u"Bob Baker"}, {u"carol", u"carol"}}},
      {2, {{u"alice", u"Alice Archer (Design)"}, {u"bob", u"Bob Baker"}, {u"carol", u"carol"}}},
      {3, {{u"alice", u"Alice Archer (Hall B)"}, {u"bob", u"Bob Baker"}, {u"carol", u"carol"}}},
      {9, {{u"alice", u"alice (Alice Archer)"}, {u"bob", u"bob (Bob Baker)"}, {u"carol", u"carol"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    PutDword(u"\\Server\\UserDatabase", u"UserNameFormat", c.format);
    ASSERT_EQ(S_OK, repository_->GetServerUsersEx(VARIANT_TRUE, 0, users.Ptr())) << Text();
    EXPECT_EQ(c.rows, UserRows(users.Get()));
    users.Clear();
  }
  users.Clear();
  EXPECT_EQ(E_POINTER, repository_->GetServerUsersEx(VARIANT_TRUE, 0, nullptr));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->GetServerUsers2(VARIANT_TRUE, VARIANT_FALSE, users.Ptr()));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->GetServerUsers(users.Ptr()));
  EXPECT_EQ(E_INVALIDARG, repository_->GetServerUsers(nullptr));
  // An answer that is not four strings per account is not taken for one.
  ASSERT_NO_FATAL_FAILURE(UseListingDatabase(3));
  EXPECT_EQ(E_UNEXPECTED, repository_->GetServerUsers2(VARIANT_TRUE, VARIANT_TRUE, users.Ptr()));
  EXPECT_EQ(VT_EMPTY, users.Type());
}

}  // namespace
