// Names of vault objects under their parent: uniqueness among the children of the parent, renames, and the names a
// new object gets (given or proposed by the parent), on a real section with folders and documents.
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Base/Utf.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject_NotImpl.h>

#include <gtest/gtest.h>

namespace {

constexpr HRESULT kTaken = KSEDM_E_FSOBJECTALREADYEXISTS;

class EdmNamingTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    folder_ = NewFolder(u"Plans");
    alpha_ = NewDocument(u"Alpha");
    beta_ = NewDocument(u"Beta");
    sub_ = NewFolder(u"Sub");
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, alpha_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, beta_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, sub_.Get(), kKsFolderContainmentLink, 0)) << Text();
    model_ = Bind(alpha_.Get());
  }
  void TearDown() override {
    model_.Reset();
    alpha_.Reset();
    beta_.Reset();
    sub_.Reset();
    folder_.Reset();
    EdmModelTest::TearDown();
  }
  static std::u16string InternalName(IKSObject* object) {
    BStr name;
    EXPECT_EQ(S_OK, object->GetInternalName(&name));
    return std::u16string(name.View());
  }

  const GUID classes_[2] = {kKsFolderContainmentLink, kKsDocumentContainmentLink};
  ComPtr<IKSObject> folder_, alpha_, beta_, sub_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmNamingTest, NamesAreUniqueAmongTheChildrenOfTheParentOverEveryClass) {
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Gamma", S_OK},
      {u"Alpha", S_OK},          // the object itself does not count
      {u"Beta", kTaken},         // a document beside it
      {u"Sub", kTaken},          // a folder beside it, found over the folder class
      {u"Plans", S_OK},          // the parent's own name
      {u"a:b", edm::kInvalidName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.expected, model_->CheckNameUnique(alpha_.Get(), 2, classes_, c.name, kTaken));
  }
  // The message names the folder the clash is in and the name.
  EXPECT_EQ(kTaken, model_->CheckNameUnique(alpha_.Get(), 2, classes_, u"Beta", kTaken));
  EXPECT_EQ(u"A document or folder with this name already exists in 'Plans'. The conflicting name is <Beta>.",
            EdmDescription(model_->Error()));
  // Without a parent over the classes nothing can clash.
  EXPECT_EQ(S_OK, model_->CheckNameUnique(folder_.Get(), 2, classes_, u"Sub", kTaken));
  const GUID onlyFolders[1] = {kKsFolderContainmentLink};
  EXPECT_EQ(S_OK, model_->CheckNameUnique(alpha_.Get(), 1, onlyFolders, u"Sub", kTaken));
  // The parent is found over the document class even when the folder class comes first.
  EXPECT_EQ(kTaken, model_->CheckNameUnique(sub_.Get(), 2, classes_, u"Beta", kTaken));
}

TEST_F(EdmNamingTest, InternalNamesAreComparedWithoutTheNameRules) {
  ASSERT_EQ(S_OK, beta_->PutInternalName(BStr(u"doc:2")));
  EXPECT_EQ(kTaken, model_->CheckNameUniqueUnvalidated(alpha_.Get(), 2, classes_, u"doc:2", kTaken));
  EXPECT_EQ(S_OK, model_->CheckNameUniqueUnvalidated(alpha_.Get(), 2, classes_, u"doc:3", kTaken));
  // A display name is no internal name.
  EXPECT_EQ(S_OK, model_->CheckNameUniqueUnvalidated(alpha_.Get(), 2, classes_, u"Beta", kTaken));
}

TEST_F(EdmNamingTest, RenameWritesOnlyANewFreeValidName) {
  struct Case {
    const char16_t* name;
    BOOL checkOnly;
    HRESULT expected;
    BOOL changed;
    const char16_t* after;  // the display name afterwards
  };
  const Case cases[] = {
      {u"Alpha", FALSE, S_FALSE, FALSE, u"Alpha"},     // the same text: nothing to do
      {u"Beta", FALSE, kTaken, TRUE, u"Alpha"},
      {u"Al|pha", FALSE, edm::kInvalidName, TRUE, u"Alpha"},
      {u"Delta", TRUE, S_OK, TRUE, u"Alpha"},           // checked only
      {u"ALPHA", FALSE, S_OK, TRUE, u"ALPHA"},          // only the case changes: written
      {u"Delta", FALSE, S_OK, TRUE, u"Delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    BOOL changed = -1;
    EXPECT_EQ(c.expected, model_->Rename(2, classes_, c.name, kTaken, c.checkOnly, &changed));
    EXPECT_EQ(c.changed, changed);
    EXPECT_EQ(c.after, DisplayName(alpha_.Get()));
  }
}

TEST_F(EdmNamingTest, GivenNamesMustBeFreeAsInternalAndAsDisplayName) {
  ASSERT_EQ(S_OK, beta_->PutInternalName(BStr(u"Intern")));
  struct Case {
    const char16_t* name;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"Beta", kTaken},    // a sibling's display name
      {u"Intern", kTaken},  // a sibling's internal name only
      {u"x?y", edm::kInvalidName},
      {u"Gamma", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<IKSObject> fresh = NewDocument(nullptr);
    ComPtr<EdmTestModel> model = Bind(fresh.Get());
    EXPECT_EQ(c.expected, model->AssignName(c.name, kTaken, 501, 504, kKsDocumentContainmentLink, folder_.Get()));
    if (c.expected == kTaken) {
      EXPECT_EQ(u"A document or folder with this name already exists in '" + std::u16string(c.name) +
                    u"'. The conflicting name is <???>.",
                EdmDescription(model->Error()));
    }
    if (c.expected == S_OK) {
      EXPECT_EQ(c.name, InternalName(fresh.Get()));
      EXPECT_EQ(c.name, DisplayName(fresh.Get()));
    }
  }
}

TEST_F(EdmNamingTest, GeneratedNamesAreProposedByTheParentUntilBothAreFree) {
  std::u16string displayNames[2];
  std::u16string internalNames[2];
  for (int i = 0; i < 2; ++i) {
    ComPtr<IKSObject> fresh = NewDocument(nullptr);
    ComPtr<EdmTestModel> model = Bind(fresh.Get());
    // An empty name asks for generated ones, as a null one does.
    ASSERT_EQ(S_OK, model->AssignName(i == 0 ? nullptr : u"", kTaken, 501, 504, kKsDocumentContainmentLink, folder_.Get()))
        << WideToUtf8(EdmDescription(model->Error()));
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, fresh.Get(), kKsDocumentContainmentLink, 0)) << Text();
    internalNames[i] = InternalName(fresh.Get());
    displayNames[i] = DisplayName(fresh.Get());
    EXPECT_TRUE(internalNames[i].starts_with(u"CommonPropertySet")) << WideToUtf8(internalNames[i]);
    EXPECT_TRUE(displayNames[i].starts_with(u"_DISPLAYNAME")) << WideToUtf8(displayNames[i]);
  }
  EXPECT_NE(internalNames[0], internalNames[1]);
  EXPECT_NE(displayNames[0], displayNames[1]);

  ComPtr<IKSObject> fresh = NewDocument(nullptr);
  ComPtr<EdmTestModel> model = Bind(fresh.Get());
  EXPECT_EQ(E_UNEXPECTED, model->AssignName(nullptr, kTaken, 99999, 504, kKsDocumentContainmentLink, folder_.Get()));
  EXPECT_EQ(E_INVALIDARG, model->AssignName(u"Gamma", kTaken, 501, 504, kKsDocumentContainmentLink, nullptr));
}

// A parent that proposes the name of a child it already has, every time.
class StubbornParent final : public IKSObjectNotImpl {
 public:
  LONG refs = 1;
  int proposals = 0;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObject) return E_NOINTERFACE;
    *out = static_cast<IKSObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT MakeUniqueName(REFGUID, BSTR, BSTR* name) override {
    ++proposals;
    *name = SysAllocString(u"Taken");
    return S_OK;
  }
  HRESULT MakeUniqueDisplayName(REFGUID, BSTR, BSTR, BSTR* name) override {
    *name = SysAllocString(u"Taken");
    return S_OK;
  }
  HRESULT FindChildByInternalName(REFGUID, BSTR, IKSObject** child) override {
    AddRef();
    *child = this;
    return S_OK;
  }
};

TEST_F(EdmNamingTest, AParentThatOnlyProposesTakenNamesEndsTheSearch) {
  StubbornParent parent;
  ComPtr<IKSObject> fresh = NewDocument(u"Before");
  ComPtr<EdmTestModel> model = Bind(fresh.Get());
  EXPECT_EQ(kTaken, model->AssignName(nullptr, kTaken, 501, 504, kKsDocumentContainmentLink, &parent));
  EXPECT_EQ(edm::CKSEDMBase::kMaxNamingRounds, parent.proposals);
  EXPECT_EQ(u"Before", DisplayName(fresh.Get()));
  EXPECT_EQ(1, parent.refs);
}

}  // namespace
