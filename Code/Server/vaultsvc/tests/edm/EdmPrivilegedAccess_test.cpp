// Privileged scopes of the model classes on a real section: the key comes from the section (so it is the one its
// module accepts), the scope switches the section's security into privileged mode, and a scope that cannot be
// entered leaves no record.
#include "EdmTestModel.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsVaultTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class EdmPrivilegedAccessTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal_)));
    model_ = new EdmTestModel();
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  }
  void TearDown() override {
    if (model_) model_->Release();
    internal_.Reset();
    root_.Reset();
    section_.Reset();
    KsVaultTest::TearDown();
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
  ComPtr<IKSObject> root_;
  EdmTestModel* model_ = nullptr;
};

TEST_F(EdmPrivilegedAccessTest, AScopeSwitchesTheSectionWithTheKeyTheSectionIssued) {
  std::unique_ptr<CKSPrivilegedAccess> scope;
  ASSERT_EQ(S_OK, edm::KsBeginPrivilegedAccess(*model_, section_.Get(), root_.Get(), &scope))
      << WideToUtf8(EdmDescription(model_->Error()));
  ASSERT_NE(nullptr, scope);
  // Active only once the section took the switch: the key the section issued was the one it accepts.
  EXPECT_TRUE(scope->Active());
  EXPECT_EQ(S_OK, KsTestCheckPrivilegedAccessKey(internal_.Get(), scope->Key()));
  edm::KsEndPrivilegedAccess(&scope);
  EXPECT_EQ(nullptr, scope);
  edm::KsEndPrivilegedAccess(&scope);  // an ended scope and a null pointer do nothing
  edm::KsEndPrivilegedAccess(nullptr);
}

TEST_F(EdmPrivilegedAccessTest, AScopeThatCannotBeEnteredLeavesNothing) {
  struct Case {
    const char* what;
    std::function<HRESULT(std::unique_ptr<CKSPrivilegedAccess>*)> begin;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no section", [&](auto* scope) { return edm::KsBeginPrivilegedAccess(*model_, nullptr, nullptr, scope); },
       E_INVALIDARG},
      // An object of the section is no section: it issues no keys.
      {"not a section",
       [&](auto* scope) { return edm::KsBeginPrivilegedAccess(*model_, root_.Get(), nullptr, scope); },
       E_NOINTERFACE},
      {"no record", [&](auto*) { return edm::KsBeginPrivilegedAccess(*model_, section_.Get(), nullptr, nullptr); },
       E_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CKSPrivilegedAccess> scope(new CKSPrivilegedAccess(model_->Error()));
    EXPECT_EQ(c.expected, c.begin(&scope));
    if (c.expected != E_POINTER) { EXPECT_EQ(nullptr, scope); }  // a record from before is dropped too
  }
}

}  // namespace
