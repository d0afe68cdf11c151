// The vault server's own placeholders in condition values: every occurrence replaced wherever it stands, letter
// case ignored, a replacement never searched again, and the replacement texts asked only when a value needs them.
#include "search/CKSSectionContextTexts.h"
#include "edm/KsEdmCodes.h"
#include "WorkPackageTestModel.h"
#include "EdmModelTest.h"
#include "EdmTestModel.h"
#include "search/KsContextPlaceholders.h"

#include <Base/Utf.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using edm::KsExpandContextPlaceholders;
using edm::KsReplacePlaceholder;

TEST(SearchContextPlaceholders, EveryOccurrenceIsReplacedOnceWhereverItStands) {
  struct Case {
    const char16_t* text;
    const char16_t* replacement;
    const char16_t* expected;
    size_t count;
  };
  const Case cases[] = {
      {u"A%CURRENTWORKAREA%B", u"Site 4", u"ASite 4B", 1},
      {u"%currentWorkArea%", u"Site 4", u"Site 4", 1},
      // Another "%" before the placeholder does not keep it from being replaced.
      {u"50% of %CURRENTWORKAREA%", u"Site 4", u"50% of Site 4", 1},
      {u"%%CURRENTWORKAREA%%", u"W", u"%W%", 1},
      {u"%CURRENTWORKAREA%/%CURRENTWORKAREA%", u"W", u"W/W", 2},
      // A replacement that holds the placeholder is inserted once; the expansion does not loop.
      {u"%CURRENTWORKAREA%", u"my %CURRENTWORKAREA%", u"my %CURRENTWORKAREA%", 1},
      {u"%CURRENTWORKAREA% and %CURRENTWORKAREA%", u"%CURRENTWORKAREA%!", u"%CURRENTWORKAREA%! and %CURRENTWORKAREA%!",
       2},
      {u"%CURRENTWORKAREA", u"W", u"%CURRENTWORKAREA", 0},
      {u"", u"W", u"", 0},
      {u"no placeholder", u"W", u"no placeholder", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    size_t count = 99;
    EXPECT_EQ(std::u16string(c.expected), KsReplacePlaceholder(c.text, u"%CURRENTWORKAREA%", c.replacement, &count));
    EXPECT_EQ(c.count, count);
  }
}

// Replacement texts of a fixed work area and context paths, counting how often each is asked.
class FixedTexts : public edm::KsContextTexts {
 public:
  HRESULT WorkAreaName(CKSError& error, std::u16string* text) override {
    ++asked[0];
    if (fail) return error.Raise(E_ACCESSDENIED);
    *text = u"Site 4";
    return S_OK;
  }
  HRESULT RepositoryContextPath(CKSError&, std::u16string* text) override {
    ++asked[1];
    *text = u"\\Main\\Site 4\\alice";
    return S_OK;
  }
  HRESULT WorkPackageContextPath(CKSError&, std::u16string* text) override {
    ++asked[2];
    *text = u"\\Main\\Site 4";
    return S_OK;
  }
  int asked[3] = {0, 0, 0};
  bool fail = false;
};

class SearchContextExpansion : public testing::Test {
 protected:
  void SetUp() override {
    EdmTestLoadMessages();
    model_.Attach(new EdmTestModel());
  }
  // values as VARIANTs (texts, or a number for nullptr), expanded; their texts after.
  HRESULT Expand(edm::KsContextTexts* texts, std::vector<const char16_t*> input, std::vector<std::u16string>* out) {
    std::vector<VariantValue> values;
    for (const char16_t* text : input) values.push_back(text ? VariantValue(text) : VariantValue(LONG{7}));
    std::vector<VARIANT> raw;
    for (VariantValue& v : values) raw.push_back(v.Get());
    HRESULT hr = KsExpandContextPlaceholders(model_->Error(), texts, raw.size(), raw.data());
    for (size_t i = 0; i < raw.size(); ++i) {
      *values[i].Ptr() = raw[i];
      out->push_back(raw[i].vt == VT_BSTR ? std::u16string(raw[i].bstrVal) : u"<number>");
    }
    return hr;
  }
  ComPtr<EdmTestModel> model_;
};

TEST_F(SearchContextExpansion, EachTextIsAskedOnceAndOnlyWhenNeeded) {
  FixedTexts texts;
  std::vector<std::u16string> out;
  ASSERT_EQ(S_OK, Expand(&texts, {u"%CURRENTWORKAREA%:%CURRENTREPCONTEXTPATH%", nullptr, u"%CurrentWpContextPath%",
                                  u"%CURRENTWORKAREA%"},
                         &out));
  EXPECT_EQ((std::vector<std::u16string>{u"Site 4:\\Main\\Site 4\\alice", u"<number>", u"\\Main\\Site 4",
                                         u"Site 4"}),
            out);
  EXPECT_EQ(1, texts.asked[0]);
  EXPECT_EQ(1, texts.asked[1]);
  EXPECT_EQ(1, texts.asked[2]);

  FixedTexts unused;
  out.clear();
  ASSERT_EQ(S_OK, Expand(&unused, {u"%CURRENTUSER%", u"plain", nullptr}, &out));
  EXPECT_EQ(u"%CURRENTUSER%", out[0]);  // the object layer's placeholder is left to it
  EXPECT_EQ(0, unused.asked[0] + unused.asked[1] + unused.asked[2]);
  // Nothing to expand needs no source.
  out.clear();
  EXPECT_EQ(S_OK, Expand(nullptr, {u"plain"}, &out));
}

TEST_F(SearchContextExpansion, AMissingOrFailingSourceEndsTheExpansion) {
  std::vector<std::u16string> out;
  EXPECT_EQ(E_NOTIMPL, Expand(nullptr, {u"%CURRENTREPCONTEXTPATH%"}, &out));
  EXPECT_EQ(u"%CURRENTREPCONTEXTPATH%", out[0]);
  FixedTexts failing;
  failing.fail = true;
  out.clear();
  EXPECT_EQ(E_ACCESSDENIED, Expand(&failing, {u"%CURRENTWORKAREA%", u"%CURRENTREPCONTEXTPATH%"}, &out));
  EXPECT_EQ(u"%CURRENTWORKAREA%", out[0]);
  EXPECT_EQ(0, failing.asked[1]);  // the expansion ended at the first failure
}

TEST(SearchSectionContextTexts, TheWorkPackagePathDropsTheLastElement) {
  struct Case {
    const char16_t* path;
    const char16_t* cut;
  };
  const Case cases[] = {{u"\\A\\B\\C", u"\\A\\B"}, {u"\\A", u""}, {u"", u""}, {u"A", u"A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(std::u16string(c.cut), std::u16string(edm::CKSSectionContextTexts::WithoutLastElement(c.path)));
  }
}

// On a real section: the context path as the section gives it, in its root context (no user context: uncut).
class SearchSectionContextTextsOnAVault : public EdmModelTest {};

TEST_F(SearchSectionContextTextsOnAVault, PathsComeFromTheSection) {
  ComPtr<EdmTestModel> model(new EdmTestModel());
  model->Release();
  edm::CKSSectionContextTexts texts(section_.Get());
  BStr expected;
  ASSERT_EQ(S_OK, section_->get_ContextPath(&expected)) << Text();
  std::u16string path, cut;
  ASSERT_EQ(S_OK, texts.RepositoryContextPath(model->Error(), &path));
  EXPECT_EQ(std::u16string(expected.View()), path);
  EXPECT_FALSE(path.empty());
  ASSERT_EQ(S_OK, texts.WorkPackageContextPath(model->Error(), &cut));
  EXPECT_EQ(path, cut);

  // A section of the user's own context: the work package's path is its parent context's.
  ComPtr<IKSSection> user;
  ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &user)) << Text();
  ComPtr<IKSContext> context;
  ASSERT_EQ(S_OK, user->get_Context(&context)) << Text();
  VARIANT_BOOL userMode = VARIANT_FALSE;
  ASSERT_EQ(S_OK, context->get_IsUserMode(&userMode));
  ASSERT_EQ(VARIANT_TRUE, userMode);
  edm::CKSSectionContextTexts userTexts(user.Get());
  ASSERT_EQ(S_OK, userTexts.RepositoryContextPath(model->Error(), &path));
  ASSERT_EQ(S_OK, userTexts.WorkPackageContextPath(model->Error(), &cut));
  EXPECT_EQ(std::u16string(edm::CKSSectionContextTexts::WithoutLastElement(path)), cut);
  EXPECT_LT(cut.size(), path.size());
}

// The current work area's name: a work package's own, also from a user's own context in it; in the main area the
// vault's name; without a section none.
class SearchWorkAreaName : public WorkPackageTest {};

TEST_F(SearchWorkAreaName, IsTheNameOfTheWorkPackageTheSectionWorksIn) {
  ComPtr<EdmTestModel> model(new EdmTestModel());
  model->Release();
  ComPtr<IKSSection> main;
  ASSERT_EQ(S_OK, OpenSection(main)) << Text();
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, main->get_RootObject(&root)) << Text();
  BStr vault;
  ASSERT_EQ(S_OK, root->GetDisplayName(&vault));
  struct Case {
    const char* what;
    GUID context;
    bool user;
    std::u16string expected;
  };
  const Case cases[] = {
      {"main area", GUID{}, false, std::u16string(vault.View())},
      {"a work package", alphaId_, false, u"Alpha"},
      {"a user's own context in it", betaId_, true, u"Beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section = SectionAs(kTestAlice, c.context, c.user);
    ASSERT_TRUE(section);
    edm::CKSSectionContextTexts texts(section.Get());
    std::u16string name = u"<unset>";
    ASSERT_EQ(S_OK, texts.WorkAreaName(model->Error(), &name)) << Text();
    EXPECT_EQ(c.expected, name);
  }
  edm::CKSSectionContextTexts none(nullptr);
  std::u16string name;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, none.WorkAreaName(model->Error(), &name));
}

}  // namespace
