// Who a document's fixed workflow offers as to-do person: the users with a work list in the vault's root context
// (the shared work list stands for nobody), and the names the user database shows for them, or for every account
// it knows.
#include "ConfigurableWorkflowTestModel.h"
#include "EdmAccountsTest.h"
#include "ListingUserDatabase.h"

#include <objsrv/KsomSection.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class DocumentWorkFlowUsersTest : public EdmAccountsTest<ConfigurableWorkflowTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(ReplaceUserDatabase(&ListingUserDatabase::Make4));
    // alice and bob have work lists in the root context, and so has everybody's shared one.
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSContext> root, made;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
    ComPtr<IKSContext2> context = As<IKSContext2>(root.Get(), IID_IKSContext2);
    ASSERT_TRUE(context);
    for (const char16_t* user : {u"alice", u"bob"}) {
      ASSERT_EQ(S_OK, context->GetUserContextEx(BStr(user).Get(), VARIANT_TRUE, made.ReleaseAndGetAddressOf()))
          << Text();
    }
    ASSERT_EQ(S_OK, context->GetUserContextEx(BStr(u"*").Get(), VARIANT_FALSE, made.ReleaseAndGetAddressOf()))
        << Text();
    made.Reset();
    root.Reset();
    context.Reset();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
    section.Reset();
    ASSERT_NO_FATAL_FAILURE(Reopen());  // a section that sees them
    ASSERT_NO_FATAL_FAILURE(DraftDocument());
  }
  static std::vector<std::u16string> Names(const VARIANT& users) {
    std::vector<std::u16string> names;
    EXPECT_TRUE(users.vt & VT_ARRAY) << users.vt;
    if (!(users.vt & VT_ARRAY)) return names;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(users.parray, 1, &lower);
    SafeArrayGetUBound(users.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VariantValue name;
      SafeArrayGetElement(users.parray, &i, name.Ptr());
      if (name.Type() == VT_BSTR) names.emplace_back(name.Get().bstrVal);
    }
    return names;
  }
  static bool Has(const std::vector<std::u16string>& names, const char16_t* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
  static bool HasRow(const Rows& rows, const char16_t* account) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.first == account; });
  }
};

TEST_F(DocumentWorkFlowUsersTest, TheCandidatesAreTheRootContextsUsersWithTheNamesTheUserDatabaseShows) {
  VariantValue users;
  ASSERT_EQ(S_OK, fixed_->GetCandidateUsers(8, users.Ptr())) << Text();
  const std::vector<std::u16string> names = Names(users.Get());
  EXPECT_TRUE(Has(names, u"alice"));
  EXPECT_TRUE(Has(names, u"bob"));
  EXPECT_FALSE(Has(names, u"*"));  // the shared work list is nobody's
  EXPECT_FALSE(Has(names, u"carol"));  // known to the user database, but without a work list in the vault
  users.Clear();

  // The candidates with their shown names; with every user, all the user database knows.
  ASSERT_EQ(S_OK, fixed_->GetToDoPersonChoices(8, VARIANT_FALSE, VARIANT_FALSE, users.Ptr())) << Text();
  const Rows candidates = UserRows(users.Get());
  EXPECT_TRUE(HasRow(candidates, u"alice"));
  EXPECT_FALSE(HasRow(candidates, u"carol"));
  EXPECT_FALSE(HasRow(candidates, u"*"));
  EXPECT_EQ(names.size(), candidates.size());
  users.Clear();
  ASSERT_EQ(S_OK, fixed_->GetToDoPersonChoices(8, VARIANT_TRUE, VARIANT_FALSE, users.Ptr())) << Text();
  EXPECT_EQ((Rows{{u"alice", u"alice (Alice Archer)"}, {u"bob", u"bob (Bob Baker)"}, {u"carol", u"carol"}}),
            UserRows(users.Get()));
}

// Only the actions that hand the document on to a person have candidates; the out arguments are required.
TEST_F(DocumentWorkFlowUsersTest, OnlyAnActionThatHandsTheDocumentOnHasCandidates) {
  for (LONG action : {0L, 1L, 3L, 6L, 1024L, 2048L, 4096L, -8L}) {
    SCOPED_TRACE(action);
    VariantValue users;
    EXPECT_EQ(E_INVALIDARG, fixed_->GetCandidateUsers(action, users.Ptr()));
    EXPECT_EQ(VT_EMPTY, users.Type());
    EXPECT_EQ(E_INVALIDARG, fixed_->GetToDoPersonChoices(action, VARIANT_FALSE, VARIANT_FALSE, users.Ptr()));
  }
  for (LONG action : {2L, 4L, 16L, 32L, 64L, 128L, 256L, 512L}) {
    SCOPED_TRACE(action);
    VariantValue users;
    EXPECT_EQ(S_OK, fixed_->GetCandidateUsers(action, users.Ptr())) << Text();
  }
  EXPECT_EQ(E_INVALIDARG, fixed_->GetCandidateUsers(8, nullptr));
  EXPECT_EQ(E_POINTER, fixed_->GetToDoPersonChoices(8, VARIANT_TRUE, VARIANT_TRUE, nullptr));
}

}  // namespace
