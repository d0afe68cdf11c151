// This process as the computer "VaultA" of a temporary state root, with the modules that carry the vault server's
// calls registered and the test's thread in the multithreaded apartment: what a test of the tools library needs
// before it starts a vault server or reaches one on another computer.
#pragma once

#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

namespace kstools_test {

class VaultComputerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(NameThisComputer("VaultA", "vaulta-host", "example.test"));
    ASSERT_TRUE(RegisterVaultServer());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

  CvTempStateRoot root_;
  bool joined_ = false;
};

}  // namespace kstools_test
