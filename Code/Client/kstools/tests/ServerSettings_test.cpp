// Server-wide settings against vault servers as real processes: values that go round, the settings the server does
// not offer to other processes, and unreachable servers.
#include <KsTools/KsToolsSettings.h>

#include "VaultComputerTest.h"
#include "VaultComputers.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using kstools_test::VaultServerProcess;

class ServerSettingsTest : public kstools_test::VaultComputerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VaultComputerTest::SetUp());
    // A computer whose address answers nothing.
    ASSERT_TRUE(CvSetMachineString(u"SOFTWARE\\Corvana\\Computers\\Silent", u"Endpoint", "127.0.0.3:1"));
  }

  std::u16string TaskServer(LPCWSTR computer, HRESULT* hr) {
    BSTR name = reinterpret_cast<BSTR>(0x5A5A);  // the function clears what the caller left
    *hr = KsToolsGetTaskServerMachine(computer, &name, nullptr);
    std::u16string text = name ? std::u16string(name) : u"<none>";
    SysFreeString(name);
    return text;
  }
};

TEST_F(ServerSettingsTest, ValuesGoRoundAndTheServersClockIsUtc) {
  VaultServerProcess server(root_.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  ASSERT_EQ(S_OK, KsToolsSetDefaultAddress(nullptr, u"Main", nullptr));
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, KsToolsGetDefaultAddress(nullptr, &name, nullptr));
  EXPECT_EQ(std::u16string(u"Main"), name);
  SysFreeString(name);

  DATE now = 0;
  ASSERT_EQ(S_OK, KsToolsGetServerTimeGMT(nullptr, &now));
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  DATE here = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&utc, &here));
  EXPECT_LT(std::fabs(now - here), 1.0 / 24);  // the same computer: the same UTC, whatever the time zone
}

// The server's later faces do not cross processes: what they carry is missing, never taken for a value.
TEST_F(ServerSettingsTest, SettingsTheServerDoesNotOfferAreMissing) {
  VaultServerProcess server(root_.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  HRESULT hr = E_FAIL;
  EXPECT_EQ(u"<none>", TaskServer(nullptr, &hr));
  EXPECT_EQ(S_FALSE, hr);
  EXPECT_EQ(E_NOINTERFACE, KsToolsSetTaskServerMachine(nullptr, nullptr));
  LONG hide = 7;
  EXPECT_EQ(E_NOINTERFACE, KsToolsGetHideVaultIfUserHasNoAccess(nullptr, &hide));
  EXPECT_EQ(0, hide);
  EXPECT_EQ(E_NOINTERFACE, KsToolsSetHideVaultIfUserHasNoAccess(nullptr, 1));
  EXPECT_FALSE(KsToolsServerSupportsQuarrycache(nullptr));
}

TEST_F(ServerSettingsTest, AnUnreachableServerGivesNoSettings) {
  HRESULT hr = E_FAIL;
  EXPECT_EQ(u"<none>", TaskServer(u"Silent", &hr));
  EXPECT_EQ(S_FALSE, hr);
  DATE now = 5;
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), KsToolsGetServerTimeGMT(u"Silent", &now));
  EXPECT_EQ(0, now);
  EXPECT_FALSE(KsToolsServerSupportsQuarrycache(u"Silent"));
}

}  // namespace
