// Maintenance of a vault through its repository on the vault server as a real process: upgrading it, and the
// arguments refused before any call. (Compressing and gathering streams open the vault for a known account: the
// console tools' tests run them as one.)
#include <KsTools/KsToolsDataStores.h>

#include "VaultServerTest.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class VaultMaintenanceTest : public kstools_test::VaultServerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VaultServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(OpenVaultOnce());
  }
};

TEST_F(VaultMaintenanceTest, AVaultAtTheCurrentVersionIsUpgradedWithoutLoss) {
  SetMark(12);
  const HRESULT hr = KsToolsUpgradeVault(nullptr, u"Main", nullptr, nullptr);
  EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
  EXPECT_EQ(12, Mark());
}

TEST_F(VaultMaintenanceTest, MissingArgumentsAreRefusedBeforeAnyCall) {
  LONG number = 7;
  const struct {
    const char* what;
    HRESULT result;
  } cases[] = {
      {"compress without out", KsToolsCompressDatabase(nullptr, u"Main", nullptr, nullptr, nullptr, nullptr)},
      {"compress without data store", KsToolsCompressDatabase(nullptr, u"", nullptr, nullptr, &number, nullptr)},
      {"recover without destination", KsToolsRecoverContentStreams(nullptr, u"Main", u"", nullptr, &number, nullptr)},
      {"recover without data store", KsToolsRecoverContentStreams(nullptr, nullptr, u"/x", nullptr, &number, nullptr)},
      {"upgrade without data store", KsToolsUpgradeVault(nullptr, nullptr, nullptr, nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(E_INVALIDARG, c.result) << c.what;
  EXPECT_EQ(0, number);
}

}  // namespace
