// The unlocking of a vault's documents through its vault server as a real process: answered on this computer, and
// refused on another one to an account that does not manage that server.
#include <KsTools/KsToolsDataStores.h>

#include "VaultServerTest.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

namespace {

class DocumentUnlockingTest : public kstools_test::VaultServerTest {};

// A vault without locked documents: counted and unlocked, by anyone's name, with nothing to do; its data store
// works on.
TEST_F(DocumentUnlockingTest, TheServerCountsAndUnlocksTheVaultsDocuments) {
  SetMark(12);
  const struct {
    const char16_t* user;
    BOOL countOnly;
  } cases[] = {{nullptr, TRUE}, {u"alice", TRUE}, {u"*", FALSE}, {nullptr, FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countOnly);
    LONG count = -1;
    EXPECT_EQ(S_OK,
              KsToolsUnlockAllDocuments(nullptr, u"Main", nullptr, c.user, c.countOnly, nullptr, &count, nullptr));
    EXPECT_EQ(0, count);
  }
  EXPECT_EQ(12, Mark());
  LONG count = -1;
  EXPECT_EQ(E_INVALIDARG, KsToolsUnlockAllDocuments(nullptr, u"", nullptr, nullptr, TRUE, nullptr, &count, nullptr));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_INVALIDARG,
            KsToolsUnlockAllDocuments(nullptr, u"Main", nullptr, nullptr, TRUE, nullptr, nullptr, nullptr));
  IErrorInfo* error = nullptr;
  EXPECT_TRUE(FAILED(KsToolsUnlockAllDocuments(nullptr, u"Nowhere", nullptr, nullptr, TRUE, nullptr, &count, &error)));
  EXPECT_NE(nullptr, error);
  if (error) error->Release();
}

// Logged in with a good password on the other computer, an account that does not manage its server is refused.
TEST(DocumentUnlockingRemoteTest, AnAccountThatDoesNotManageTheServerIsRefused) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());  // the modules that carry the calls, as installed
  kstools_test::OtherComputer other(root.path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"alice", u"pw"));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (const BOOL countOnly : {TRUE, FALSE}) {
    SCOPED_TRACE(countOnly);
    LONG count = -1;
    EXPECT_EQ(E_ACCESSDENIED,
              KsToolsUnlockAllDocuments(u"VaultB", u"Main", nullptr, nullptr, countOnly, nullptr, &count, nullptr));
    EXPECT_EQ(0, count);
  }
  CoUninitialize();
}

}  // namespace
