// Privileged scopes on a real section of a user who is not privileged by account: inside a scope the section is
// privileged; when the outermost scope ends the user is refused again what the user alone may not do (here: remove
// history in a role-based vault, which only a privileged section may). A section that a holder of the key switched
// into privileged mode for good stays so around a scope. (The test's own account runs the server and so counts as
// privileged: the section is alice's.)
#include "AccountsTestSupport.h"
#include "CKSPrivilegedAccess.h"
#include "KsPrivilegedAccessKey.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

#include <optional>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class PrivilegedAccessOnASection : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(root_.path()));
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&accountsFactory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, accountsFactory_, CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &accountsCookie_));
    ASSERT_NO_FATAL_FAILURE(MakeVaultRoleBased());
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return OpenSection(section_); })) << Why();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, Out(internal_)));
  }
  void TearDown() override {
    internal_.Reset();
    section_.Reset();
    if (accountsFactory_) {
      CoRevokeClassObject(accountsCookie_);
      accountsFactory_->Release();
    }
    SectionTest::TearDown();
  }

  void MakeVaultRoleBased() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_TRUE)) << Why();
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }

  bool Privileged() {
    VARIANT_BOOL privileged = VARIANT_FALSE;
    EXPECT_EQ(S_OK, internal_->get_IsPrivilegedMode(&privileged));
    return privileged != VARIANT_FALSE;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSInternalSection> internal_;
  IUnknown* accountsFactory_ = nullptr;
  DWORD accountsCookie_ = 0;
};

TEST_F(PrivilegedAccessOnASection, TheModeEndsWithTheOutermostScope) {
  ASSERT_FALSE(Privileged());
  ASSERT_EQ(E_ACCESSDENIED, section_->RemoveHistory(0, 0));
  const struct Case {
    const char* what;
    int scopes;  // nested in one another
  } cases[] = {{"one scope", 1}, {"three nested scopes", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      CKSError error;
      std::optional<CKSPrivilegedAccess> scopes[3];
      for (int i = 0; i < c.scopes; ++i) {
        scopes[i].emplace(error);
        ASSERT_EQ(S_OK, scopes[i]->Enter(internal_.Get())) << Why();
      }
      // Inner scopes end innermost first; the section stays privileged until the outermost ends.
      for (int i = c.scopes - 1; i > 0; --i) {
        scopes[i].reset();
        EXPECT_TRUE(Privileged()) << "after scope " << i;
      }
      EXPECT_TRUE(Privileged());
    }
    EXPECT_FALSE(Privileged());
    EXPECT_EQ(E_ACCESSDENIED, section_->RemoveHistory(0, 0));
  }
}

// Leaving one level directly (the way a scope without a kept token leaves): only with the section's key, and
// never below the levels entered.
TEST_F(PrivilegedAccessOnASection, LeavingALevelNeedsTheKeyAndEndsOnlyWhatWasEntered) {
  ComPtr<IKSPrivilegedAccessKeys> keys;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSPrivilegedAccessKeys, Out(keys)));
  ComPtr<IKSSecurityContext> context;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext, Out(context)));
  BSTR key = nullptr;
  ASSERT_EQ(S_OK, keys->IssueKey(&key));
  BStr copy(key);
  EXPECT_EQ(S_FALSE, keys->LeavePrivilegedMode(key));
  ASSERT_EQ(S_OK, context->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key)) << Why();
  EXPECT_EQ(E_INVALIDARG, keys->LeavePrivilegedMode(nullptr));
  EXPECT_EQ(E_ACCESSDENIED, keys->LeavePrivilegedMode(copy.Get()));  // the same characters, not the issued key
  EXPECT_TRUE(Privileged());
  EXPECT_EQ(S_OK, keys->LeavePrivilegedMode(key)) << Why();
  EXPECT_FALSE(Privileged());
  EXPECT_EQ(E_ACCESSDENIED, section_->RemoveHistory(0, 0));
  EXPECT_EQ(S_OK, keys->RevokeKey(key));
}

// A holder of the key that switches the section into privileged mode and never switches back keeps it
// privileged: a scope within it ends its own level only.
TEST_F(PrivilegedAccessOnASection, ASectionSwitchedForGoodStaysPrivilegedAroundAScope) {
  ComPtr<IKSSecurityContext> context;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSSecurityContext, Out(context)));
  CKSError error;
  BSTR key = nullptr;
  ASSERT_EQ(S_OK, KsBuildPrivilegedAccessKey(error, internal_.Get(), &key));
  ASSERT_EQ(S_OK, context->TestIdentityFromProcessToken(nullptr, GetCurrentProcessId(), key)) << Why();
  KsFreePrivilegedAccessKey(key);
  {
    CKSPrivilegedAccess scope(error);
    ASSERT_EQ(S_OK, scope.Enter(internal_.Get())) << Why();
  }
  EXPECT_TRUE(Privileged());
}

}  // namespace
