// The section's privileged-access keys: issued to in-process callers of any module, accepted only as the very text
// issued, given back through the section.
#include "KsPrivilegedAccessKey.h"
#include "SectionTestSupport.h"

#include <Com/OleAuto.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

namespace {

class SectionPrivilegedKeysTest : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal_)));
  }
  void TearDown() override {
    internal_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
};

// A key is accepted only as the text the section issued: the same characters in another string are refused, so
// a key that arrives from outside the process never switches a section.
TEST_F(SectionPrivilegedKeysTest, OnlyTheIssuedTextIsAccepted) {
  ComPtr<IKSPrivilegedAccessKeys> keys;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSPrivilegedAccessKeys, reinterpret_cast<void**>(&keys)));
  BSTR key = nullptr;
  ASSERT_EQ(S_OK, keys->IssueKey(&key));
  EXPECT_EQ(kKsPrivilegedKeyLength, SysStringLen(key));
  BSTR copy = SysAllocStringLen(key, SysStringLen(key));
  ComPtr<IKSSecurityContext> context;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext, reinterpret_cast<void**>(&context)));
  EXPECT_EQ(E_ACCESSDENIED, context->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), copy));
  EXPECT_EQ(S_OK, context->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key));
  SysFreeString(copy);
  // Another key issued by the same section is a different text to the check, and each goes on its own.
  BSTR second = nullptr;
  ASSERT_EQ(S_OK, keys->IssueKey(&second));
  EXPECT_NE(key, second);
  EXPECT_EQ(S_OK, keys->RevokeKey(key));
  CKSError error;
  EXPECT_EQ(S_OK, KsCheckPrivilegedAccessKey(error, internal_.Get(), second));
  EXPECT_EQ(S_OK, keys->RevokeKey(second));
  EXPECT_EQ(S_OK, keys->RevokeKey(nullptr));
  EXPECT_EQ(E_POINTER, keys->IssueKey(nullptr));
}

}  // namespace
