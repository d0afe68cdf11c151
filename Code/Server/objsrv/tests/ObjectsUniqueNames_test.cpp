// Unique names of children through the real section: a display name takes the smallest free number among the
// children that start like it, a numbered name the next value of a counter that never repeats.
#include "KsModelIds.h"
#include "ObjectModelTestSupport.h"

#include <set>
#include <vector>

namespace {

class UniqueNamesTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    parent_ = NewFolder(u"Parent");
    ASSERT_TRUE(parent_);
    internal_ = As<IInternalKSObject2>(parent_.Get(), IID_IInternalKSObject2);
  }
  void AddChildren(const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) {
      ComPtr<IKSObject> child = NewDocument(name.c_str());
      ASSERT_EQ(S_OK, parent_->AddRelation(nullptr, child.Get(), kKsDocumentContainmentLink, 1)) << Text();
    }
  }
  ComPtr<IKSObject> parent_;
  ComPtr<IInternalKSObject2> internal_;
};

TEST_F(UniqueNamesTest, DisplayNamesTakeTheSmallestFreeNumber) {
  struct Case {
    const char* name;
    std::vector<std::u16string> children;
    const char16_t* proposed;
    const char16_t* base;
    const char16_t* expected;
  } cases[] = {
      {"no children", {}, u"", u"Report", u"Report"},
      {"the base itself, numbered 1 and 3 in another case", {u"Report", u"Report (1)", u"report (3)"}, u"",
       u"Report", u"Report (2)"},
      {"numbers after an underscore and after a dotted suffix", {u"Report_1", u"Report.txt (4)"}, u"", u"Report",
       u"Report (2)"},
      {"a longer word starting like the base does not clash", {u"Reporting"}, u"", u"Report", u"Report"},
      {"a free proposed name is kept whatever the base", {u"Report"}, u"Summary", u"Report", u"Summary"},
      {"a taken proposed name is numbered on the base", {u"Report", u"Summary"}, u"Summary", u"Report",
       u"Report (1)"},
      {"without a base the proposed name is the base", {u"Plan"}, u"Plan", u"", u"Plan (1)"},
      {"a blank suffix without mark counts as the base", {u"Plan draft"}, u"", u"Plan", u"Plan (1)"},
      {"letters beyond ASCII that compare equal to k and i", {u"\u212Ait (1)", u"K\u0130T"}, u"", u"kit", u"kit (2)"},
      {"a base holding pattern characters is taken as it is", {u"100%_a (1)", u"100%xa (2)", u"100%_a*"}, u"",
       u"100%_a", u"100%_a (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent_ = NewFolder(u"Parent");  // a parent of its own per case
    internal_ = As<IInternalKSObject2>(parent_.Get(), IID_IInternalKSObject2);
    AddChildren(c.children);
    BStr name;
    ASSERT_EQ(S_OK, internal_->MakeUniqueDisplayName(kKsDocumentContainmentLink, BStr(c.proposed), BStr(c.base), &name))
        << Text();
    EXPECT_EQ(std::u16string_view(c.expected), name.View());
  }
}

// A child whose name differs from the base only in the case of letters beyond ASCII clashes with it, whatever
// the process locale.
TEST_F(UniqueNamesTest, NonAsciiNamesClashWhateverTheLocale) {
  AddChildren({u"MÜLLER", u"ÉCOLE (1)"});
  struct Case {
    const char16_t* base;
    const char16_t* expected;
  } cases[] = {{u"Müller", u"Müller (1)"}, {u"école", u"école (2)"}, {u"Straße", u"Straße"}};
  for (const char* locale : kKsTestLocales) {
    KsTestLocale scoped(locale);
    if (!scoped.Applied()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + WideToUtf8(c.base));
      BStr name;
      ASSERT_EQ(S_OK, internal_->MakeUniqueDisplayName(kKsDocumentContainmentLink, BStr(u""), BStr(c.base), &name))
          << Text();
      EXPECT_EQ(std::u16string_view(c.expected), name.View());
    }
  }
}

TEST_F(UniqueNamesTest, BothTextsEmptyIsRefused) {
  BStr name;
  EXPECT_EQ(E_INVALIDARG, internal_->MakeUniqueDisplayName(kKsDocumentContainmentLink, BStr(u""), BStr(u""), &name));
  EXPECT_EQ(E_INVALIDARG, internal_->MakeUniqueDisplayName(kKsDocumentContainmentLink, nullptr, nullptr, &name));
}

TEST_F(UniqueNamesTest, NumberedNamesNeverRepeatAndTheRoleMayComeAsText) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 3; ++i) {
    BStr name;
    ASSERT_EQ(S_OK, internal_->MakeUniqueName(kKsDocumentContainmentLink, BStr(u"Sheet"), &name)) << Text();
    EXPECT_EQ(0u, name.View().find(u"Sheet_"));
    EXPECT_TRUE(seen.insert(std::u16string(name.View())).second) << WideToUtf8(std::u16string(name.View()));
  }
  // The automation face: the role as registry text; a text that is no ID is the section's parse failure.
  ComPtr<DKSObject> automation = As<DKSObject>(parent_.Get(), IID_DKSObject);
  BStr name;
  ASSERT_EQ(S_OK, automation->MakeUniqueName(BStr(u"{C4800881-716F-11D1-B47B-000000000000}"), BStr(u"Sheet"), &name))
      << Text();
  EXPECT_TRUE(seen.insert(std::u16string(name.View())).second);
  AddChildren({u"Sheet"});
  ASSERT_EQ(S_OK, automation->MakeUniqueDisplayName(BStr(u"{C4800881-716F-11D1-B47B-000000000000}"), BStr(u"Sheet"),
                                                    nullptr, &name))
      << Text();
  EXPECT_EQ(u"Sheet (1)", name.View());
  EXPECT_TRUE(FAILED(automation->MakeUniqueName(BStr(u"no id"), BStr(u"Sheet"), &name)));
}

// Sections at work at once, each in a transaction the others do not see, take numbered names in turns; one of
// them aborts halfway and another takes its place. No name comes twice, not even one of the aborted section's.
TEST_F(UniqueNamesTest, NumberedNamesOfSectionsAtWorkAtOnceNeverRepeat) {
  const GUID parentId = IdOf(parent_.Get());
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  // The fixture's section goes, as a client's would (its cached objects with it).
  internal_.Reset();
  parent_.Reset();
  folderClass_.Reset();
  documentClass_.Reset();
  metaStore_.Reset();
  extended_.Reset();
  section_.Reset();
  struct Worker {
    ComPtr<IKSSection> section;
    ComPtr<IInternalKSObject2> parent;
  };
  auto open = [&](Worker* w) {
    ASSERT_EQ(S_OK, OpenSection(w->section)) << Text();
    ComPtr<IKSObject> parent;
    ASSERT_EQ(S_OK, w->section->OpenObject(parentId, &parent)) << Text();
    w->parent = As<IInternalKSObject2>(parent.Get(), IID_IInternalKSObject2);
  };
  Worker workers[2];
  for (Worker& w : workers) ASSERT_NO_FATAL_FAILURE(open(&w));
  std::set<std::u16string> seen;
  for (int round = 0; round < 150; ++round) {  // more names than the engine reserves at once
    for (Worker& w : workers) {
      BStr name;
      ASSERT_EQ(S_OK, w.parent->MakeUniqueName(kKsDocumentContainmentLink, BStr(u"Sheet"), &name)) << Text();
      EXPECT_TRUE(seen.insert(std::u16string(name.View())).second) << WideToUtf8(std::u16string(name.View()));
    }
    if (round == 70) {
      ASSERT_EQ(S_OK, workers[1].section->Abort()) << Text();
      workers[1] = Worker{};
      ASSERT_NO_FATAL_FAILURE(open(&workers[1]));
    }
  }
}

}  // namespace
