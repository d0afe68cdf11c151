// The host's own expansion of account lists (the fake provider does not expand): "*", groups with and without
// their contained groups, groups that contain each other, names that are neither, and the order list; and the
// same over the direct provider and the machine's accounts.
#include "HostsOverFakeSupport.h"

#include <Com/BStr.h>

namespace {

using Names = std::vector<std::u16string>;

VariantValue Missing() {
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

}  // namespace

class Expansion : public HostsOverFake {
 protected:
  void SetUp() override {
    HostsOverFake::SetUp();
    for (const char16_t* user : {u"carol", u"dave", u"erin", u"frank"}) model_.users[user] = {user, false};
    // staff holds alice and the group leads, which holds carol and the group board (dave); ring1 and ring2
    // contain each other.
    model_.groups[u"staff"] = {10, {u"alice"}, {u"leads"}};
    model_.groups[u"leads"] = {11, {u"carol"}, {u"board"}};
    model_.groups[u"board"] = {12, {u"dave"}, {}};
    model_.groups[u"ring1"] = {20, {u"erin"}, {u"ring2"}};
    model_.groups[u"ring2"] = {21, {u"frank"}, {u"ring1"}};
  }
  Names Expand(const Names& accounts, bool recurse, const VariantValue& order, HRESULT* hr) {
    VariantValue result;
    *hr = host_->ExpandAccountList(NamesArray(accounts).Get(), recurse ? VARIANT_TRUE : VARIANT_FALSE, order.Get(),
                                   &result);
    return ResultNames(result);
  }
};

TEST_F(Expansion, AccountsStandForTheirUsers) {
  struct Case {
    const char* what;
    Names accounts;
    bool recurse;
    Names expected;
  };
  const Case cases[] = {
      {"every user, later names not looked at",
       {u"*", u"staff"},
       false,
       {u"alice", u"bob", u"carol", u"dave", u"erin", u"frank"}},
      {"users named first, then a group's", {u"bob", u"staff", u"alice"}, false, {u"bob", u"alice"}},
      {"a group's own users only", {u"staff"}, false, {u"alice"}},
      {"every level of contained groups, each user once",
       {u"staff", u"leads", u"carol"},
       true,
       {u"carol", u"alice", u"dave"}},
      {"groups that contain each other", {u"ring1"}, true, {u"erin", u"frank"}},
      {"names that are neither", {u"nobody", u"nogroup"}, true, {u"<empty>"}},
      {"nothing", {}, true, {u"<empty>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    const Names names = Expand(c.accounts, c.recurse, Missing(), &hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    EXPECT_EQ(c.expected, names);
  }
}

TEST_F(Expansion, TheOrderListChoosesAndOrdersTheNames) {
  VariantValue twoDimensions;
  SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
  twoDimensions.Ptr()->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  twoDimensions.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  struct Case {
    const char* what;
    VariantValue order;
    HRESULT expected;
    Names names;
  };
  const Case cases[] = {
      {"missing", Missing(), S_OK, {u"alice", u"carol", u"dave"}},
      {"empty means missing", VariantValue(), S_OK, {u"alice", u"carol", u"dave"}},
      {"reordered, a repeat and a stranger",
       NamesArray({u"dave", u"nobody", u"alice", u"dave"}),
       S_OK,
       {u"dave", u"alice"}},
      {"naming none of them: an empty array", NamesArray({u"bob"}), S_OK, {}},
      {"lower bound 1: element 0 is out of bounds", NamesArray({u"alice"}, 1), DISP_E_BADINDEX, {u"<empty>"}},
      {"two dimensions", twoDimensions, E_UNEXPECTED, {u"<empty>"}},
      {"a single name", VariantValue(u"alice"), E_INVALIDARG, {u"<empty>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(c.names, Expand({u"staff"}, true, c.order, &hr));
    EXPECT_EQ(c.expected, hr);
  }
}

TEST_F(UserDbTest, TheHostExpandsOverTheMachinesAccounts) {
  // No set-up: the host makes a direct provider of its own.
  ComPtr<IICUserDB6> host;
  ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&host)));
  struct Case {
    Names accounts;
    Names expected;
  };
  const Case cases[] = {
      {{u"staff"}, {u"alice", u"bob"}},
      {{u"bob", u".\\staff"}, {u"bob", u"alice"}},
      {{u"*"}, {u"alice", u"bob"}},
      // Another domain's group cannot be asked of its directory here: it counts as no group.
      {{u"FARAWAY\\Staff"}, {u"<empty>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.accounts.size()));
    VariantValue result;
    EXPECT_TRUE(
        SUCCEEDED(host->ExpandAccountList(NamesArray(c.accounts).Get(), VARIANT_TRUE, Missing().Get(), &result)));
    EXPECT_EQ(c.expected, ResultNames(result));
  }
}
