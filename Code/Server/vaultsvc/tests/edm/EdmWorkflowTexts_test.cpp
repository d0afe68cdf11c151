// The fixed document workflow's texts as the environment lists them (names in the list order, tables in code
// order, the exceptions by the status an action starts from) and the fold of a user's name into a link class.
#include "environment/CKSEDMEnvironment.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsVaultTest.h"
#include "edm/KsWorkflowStatusText.h"

#include <objsrv/KsomSchema.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using edm::CKSEDMEnvironment;

std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }

// The names of a VT_ARRAY | VT_BSTR list; a null element reads as "<null>".
std::vector<std::u16string> NamesOf(const VARIANT& list) {
  std::vector<std::u16string> names;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, list.vt);
  if (list.vt != (VT_ARRAY | VT_BSTR)) return names;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list.parray, 1, &lower);
  SafeArrayGetUBound(list.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(list.parray, &i, &name));
    names.push_back(name ? std::u16string(name, SysStringLen(name)) : u"<null>");
    SysFreeString(name);
  }
  return names;
}

// The {code, name} columns of a table.
std::vector<std::pair<LONG, std::u16string>> RowsOf(const VARIANT& table) {
  std::vector<std::pair<LONG, std::u16string>> rows;
  EXPECT_EQ(VT_ARRAY | VT_VARIANT, table.vt);
  if (table.vt != (VT_ARRAY | VT_VARIANT)) return rows;
  EXPECT_EQ(2u, SafeArrayGetDim(table.parray));
  LONG upper = -1;
  SafeArrayGetUBound(table.parray, 2, &upper);
  for (LONG k = 0; k <= upper; ++k) {
    VariantValue code, name;
    LONG codeAt[2] = {0, k};
    LONG nameAt[2] = {1, k};
    EXPECT_EQ(S_OK, SafeArrayGetElement(table.parray, codeAt, code.Ptr()));
    EXPECT_EQ(S_OK, SafeArrayGetElement(table.parray, nameAt, name.Ptr()));
    EXPECT_EQ(VT_I4, code.Type());
    EXPECT_EQ(VT_BSTR, name.Type());
    rows.emplace_back(code.Get().lVal, std::u16string(name.Get().bstrVal, SysStringLen(name.Get().bstrVal)));
  }
  return rows;
}

class EdmWorkflowTexts : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, CKSEDMEnvironment::CreateInstanceDirect(nullptr, &environment_));
    ComPtr<IPersistKSMetaStore> persist;
    ASSERT_EQ(S_OK, environment_->QueryInterface(IID_IPersistKSMetaStore, reinterpret_cast<void**>(&persist)));
    ASSERT_EQ(S_OK, persist->InitializeMetaStore(metaStore.Get())) << Text();
  }
  void TearDown() override {
    environment_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSEDMEnvironment16> environment_;
};

TEST_F(EdmWorkflowTexts, ListsNamesOfTheSetBitsInListOrder) {
  struct Case {
    const char* name;
    bool action;
    LONG from;
    LONG mask;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"Retired comes before Unchanged", false, 0, 0x0C01, {u"Released", u"Retired", u"Unchanged"}},
      {"every state", false, 0, 0x0FFF,
       {u"Released", u"Initiated", u"Refused", u"Assigned", u"Under Change", u"Submitted", u"In Review", u"Rejected",
        u"Approved", u"Quick Change", u"Retired", u"Unchanged"}},
      {"a bit without a text keeps its element", false, 0, 0x1002, {u"Initiated", u"<null>"}},
      {"no bit", false, 0, 0, {}},
      {"actions", true, 0, 0x0B71,
       {u"Release", u"Start Change", u"Submit", u"Start Review", u"Approve", u"Start Quick Change", u"Retire"}},
      {"forward within Under Change", true, 16, 0x50, {u"Forward", u"Start Review"}},
      {"forward within In Review", true, 64, 0x50, {u"Start Change", u"Forward"}},
      {"release from Retired is unretire", true, 2048, 0x1, {u"Unretire"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantValue names;
    const HRESULT hr = c.action ? environment_->GetWorkflowActionNames(c.from, c.mask, names.Ptr())
                                : environment_->GetWorkflowStateNames(c.mask, names.Ptr());
    ASSERT_EQ(S_OK, hr) << Text();
    EXPECT_EQ(c.expected, NamesOf(names.Get()));
  }
}

TEST_F(EdmWorkflowTexts, ListFailures) {
  VariantValue names;
  // Unchanged has no action: the list fails and leaves nothing behind.
  EXPECT_EQ(E_INVALIDARG, environment_->GetWorkflowActionNames(0, 0x401, names.Ptr()));
  EXPECT_EQ(VT_EMPTY, names.Type());
  EXPECT_EQ(E_INVALIDARG, environment_->GetWorkflowStateNames(1, nullptr));
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, unbound->GetWorkflowStateNames(1, names.Ptr()));
}

TEST_F(EdmWorkflowTexts, TablesPairCodesWithNamesInCodeOrder) {
  struct Case {
    const char* name;
    bool action;
    ULONG from;
    ULONG mask;
    std::vector<std::pair<LONG, std::u16string>> expected;
  };
  const Case cases[] = {
      {"states", false, 0, 0x0C01, {{1, u"Released"}, {1024, u"Unchanged"}, {2048, u"Retired"}}},
      {"Unchanged has an empty action", true, 0, 0x0C01, {{1, u"Release"}, {1024, u""}, {2048, u"Retire"}}},
      {"Under Change from itself", true, 16, 16, {{16, u"Forward"}}},
      {"Under Change from nothing", true, 0, 16, {{16, u"Start Change"}}},
      {"bits above the codes are left out", false, 0, 0x3008, {{8, u"Assigned"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantValue table;
    const HRESULT hr = c.action ? environment_->GetWorkflowActionTable(c.from, c.mask, table.Ptr())
                                : environment_->GetWorkflowStateTable(c.mask, table.Ptr());
    ASSERT_EQ(S_OK, hr) << Text();
    EXPECT_EQ(c.expected, RowsOf(table.Get()));
  }
}

TEST_F(EdmWorkflowTexts, TableArgumentChecks) {
  VariantValue held(u"kept");
  EXPECT_EQ(E_INVALIDARG, environment_->GetWorkflowStateTable(1, held.Ptr()));
  EXPECT_EQ(VT_BSTR, held.Type());  // a value the caller holds is not overwritten
  VariantValue table;
  EXPECT_EQ(E_INVALIDARG, environment_->GetWorkflowActionTable(0, 0, table.Ptr()));
  EXPECT_EQ(E_INVALIDARG, environment_->GetWorkflowStateTable(1, nullptr));
}

TEST(EdmWorkflowStatusText, NamesOneCode) {
  EdmTestLoadMessages();
  CKSError error;
  struct Case {
    ULONG code;
    bool state;
    ULONG from;
    bool workingCopy;
    HRESULT expected;
    const char16_t* text;
  };
  const Case cases[] = {
      {512, true, 0, false, S_OK, u"Quick Change"},  {512, true, 0, true, S_OK, u"Working Copy"},
      {512, false, 0, true, S_OK, u"Start Quick Change"}, {1, false, 1, false, S_OK, u"Release"},
      {64, false, 64, false, S_OK, u"Forward"},      {3, true, 0, false, E_INVALIDARG, nullptr},
      {0, true, 0, false, E_INVALIDARG, nullptr},   {1024, false, 0, false, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    BStr text;
    EXPECT_EQ(c.expected, edm::KsGetWorkflowStatusText(error, c.code, c.state, c.from, &text, c.workingCopy));
    if (c.text) {
      EXPECT_EQ(std::u16string(c.text), std::u16string(text.View()));
    }
  }
}

// A user's link class keeps users apart: names that a byte fold of the name mixes up give different classes, a
// name in small letters and in capitals the same one, and the same name under two bases two classes; the base's
// first ten bytes stay.
TEST(EdmFoldNameIntoGuid, KeepsEveryUserApartAndIgnoresCase) {
  CKSError error;
  const GUID base = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x10}};
  const GUID other = {0x11223345, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x10}};
  auto key = [&](const char16_t* name, const GUID* from = nullptr) {
    GUID id = from ? *from : base;
    EXPECT_EQ(S_OK, edm::KsFoldNameIntoGuid(error, name, &id)) << WideToUtf8(name);
    return id;
  };
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {u"ABCD", u"CBCE", false},               // fold alike byte by byte
      {u"abcdefg", u"ABCDEFG", true},          // small letters and capitals
      {u"alice.smith", u"ALICE.SMITH", true},
      {u"", u"a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.a) + " / " + WideToUtf8(c.b));
    EXPECT_EQ(c.same, key(c.a) == key(c.b));
  }
  EXPECT_FALSE(key(u"alice") == key(u"alice", &other));
  EXPECT_TRUE(key(u"alice") == key(u"alice"));
  const GUID alice = key(u"alice");
  EXPECT_EQ(0, memcmp(&base, &alice, 10));  // a user's class is still known by its base
  // A whole population of similar names, none sharing a class.
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::u16string name = u"user" + Utf8ToWide(std::to_string(i));
    const GUID id = key(name.c_str());
    seen.insert(std::string(reinterpret_cast<const char*>(&id), sizeof id));
  }
  EXPECT_EQ(2000u, seen.size());
  GUID id = base;
  EXPECT_EQ(E_INVALIDARG, edm::KsFoldNameIntoGuid(error, nullptr, &id));
  EXPECT_EQ(E_INVALIDARG, edm::KsFoldNameIntoGuid(error, u"ab", nullptr));
}

}  // namespace
