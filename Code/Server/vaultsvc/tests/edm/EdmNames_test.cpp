// The name rules of vault objects, a rename that changes only the case, and document locks of other sections.
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsNameRules.h"
#include "KsVaultTest.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(EdmNames, NameRules) {
  struct Case {
    const char16_t* name;
    bool valid;
  };
  const Case cases[] = {
      {u"Plans", true},        {u"Plan v1.2", true},   {u"a", true},           {u"nul.txt.bak", false},
      {u"", false},            {u"   ", false},        {u" Plans", false},     {u"Plans ", false},
      {u".Plans", false},      {u"Plans.", false},     {u"Pl\tans", false},    {u"Pl\x1F", false},
      {u"a\"b", false},        {u"a*b", false},        {u"a/b", false},        {u"a:b", false},
      {u"a<b", false},         {u"a>b", false},        {u"a?b", false},        {u"a\\b", false},
      {u"a|b", false},         {u"NUL", false},        {u"nul", false},        {u"CON", false},
      {u"COM1", false},        {u"lpt3.doc", false},   {u"CONOUT$", false},    {u"COM0", true},
      {u"COM10", true},        {u"CONSOLE", true},     {u"AUXILIARY.doc", true}, {u"NUL .txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.valid, edm::KsIsValidObjectName(c.name));
  }
  EXPECT_FALSE(edm::KsIsValidObjectName(nullptr));
}

class EdmNamesTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
    ASSERT_EQ(S_OK, root_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal_)));
  }
  void TearDown() override {
    model_->Release();
    internal_.Reset();
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSObject> root_;
  ComPtr<IInternalKSObject2> internal_;
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmNamesTest, InvalidNamesAreRefusedWithTheNameUnlessOnlyTheCaseChanges) {
  ASSERT_EQ(S_OK, root_->PutDisplayName(BStr(u"Vault Root").Get()));
  EXPECT_EQ(S_OK, model_->ValidateName(u"Plans"));
  EXPECT_EQ(CV_HR(0x80041054), model_->ValidateName(u"a:b"));
  EXPECT_EQ(u"'a:b' is not a valid name.", EdmDescription(model_->Error()));
  // The object's own name in another case is accepted as it is.
  EXPECT_EQ(S_OK, model_->ValidateName(u"VAULT ROOT"));
  ASSERT_EQ(S_OK, root_->PutDisplayName(BStr(u"CON").Get()));
  EXPECT_EQ(S_OK, model_->ValidateName(u"con"));
}

TEST_F(EdmNamesTest, DocumentsLockedByAnotherSection) {
  constexpr HRESULT kLocked = CV_HR(0x80042010);  // the caller's code
  ComPtr<IKSSection2> identification;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&identification)));
  ASSERT_EQ(S_OK, root_->PutDisplayName(BStr(u"Plans").Get()));
  struct Case {
    const char* what;
    std::optional<VariantValue> lockId;  // none: never set
    const char16_t* own;                 // this section's identification (a section always has one once set)
    HRESULT expected;
    LONG locked;
  };
  const Case cases[] = {
      {"no lock", {}, u"abc", S_OK, 0},
      {"empty lock", VariantValue(u""), u"abc", S_OK, 0},
      {"own lock in another case", VariantValue(u"ABC"), u"abc", S_OK, 0},
      {"another section's lock", VariantValue(u"ABC"), u"xyz", kLocked, 1},
      {"lock of another type", VariantValue(LONG{5}), u"abc", E_UNEXPECTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.lockId) {
      ASSERT_EQ(S_OK, internal_->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._DOCLOCKID").Get(), c.lockId->Get()));
    }
    ASSERT_EQ(S_OK, identification->put_SessionIdentification(BStr(c.own).Get()));
    EXPECT_EQ(c.expected, model_->CheckDocumentLock(root_.Get(), kLocked));
    if (c.expected == kLocked) {
      EXPECT_EQ(u"Document 'Plans' is already under revision by ???.", EdmDescription(model_->Error()));
    }
    if (c.expected != E_UNEXPECTED) {
      LONG locked = -1;
      EXPECT_EQ(S_OK, model_->CheckDocumentLock(root_.Get(), kLocked, &locked));
      EXPECT_EQ(c.locked, locked);
    }
  }
  // An exempt object passes whatever its lock.
  ASSERT_EQ(S_OK, internal_->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._DOCLOCKID").Get(), VariantValue(u"ABC").Get()));
  ASSERT_EQ(S_OK, identification->put_SessionIdentification(BStr(u"xyz").Get()));
  ComPtr<IKSInternalInfo> info;
  ASSERT_EQ(S_OK, root_->QueryInterface(IID_IKSInternalInfo, reinterpret_cast<void**>(&info)));
  info->SetInternalFlags(kKsSkipDocumentLockCheck);
  EXPECT_EQ(S_OK, model_->CheckDocumentLock(root_.Get(), kLocked));
  info->ClearInternalFlags(kKsSkipDocumentLockCheck);
}

}  // namespace
