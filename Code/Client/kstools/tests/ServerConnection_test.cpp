// Reaching a vault server: this computer's by any of its names, another computer's over TLS with the credentials the
// user stored for it, and the failures that come back unchanged.
#include <KsTools/KsToolsConnection.h>

#include "VaultComputerTest.h"
#include "VaultComputers.h"

#include <objsrv/KsomServer.h>

#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Apartments.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kstools_test::OtherComputer;
using kstools_test::VaultServerProcess;

constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr char kPassword[] = "wonder land";

// The name the server gives its computer, upper-cased.
std::u16string ComputerOf(DKSServer* server) {
  BStr name;
  EXPECT_EQ(S_OK, server->get_ComputerName(&name));
  return CvToUpper(name.Get() ? name.Get() : u"");
}

using ServerConnectionTest = kstools_test::VaultComputerTest;

TEST_F(ServerConnectionTest, ThisComputerIsReachedByAnyOfItsNames) {
  VaultServerProcess server(root_.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", u"vaulta", u"VAULTA-HOST.example.test"}) {
    SCOPED_TRACE(WideToUtf8(name ? name : u"<null>"));
    ComPtr<DKSServer> vault;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(name, &vault));
    ASSERT_TRUE(vault);
    EXPECT_EQ(u"VAULTA", ComputerOf(vault.Get()));
  }
}

TEST_F(ServerConnectionTest, AnInterfaceTheServerDoesNotOfferLeavesTheOutPointerAlone) {
  VaultServerProcess server(root_.path() + "/Main");
  ASSERT_TRUE(server.Started()) << server.Log();
  void* const poison = reinterpret_cast<void*>(0x5A5A);
  void* out = poison;
  EXPECT_EQ(E_NOINTERFACE, KsToolsCreateObjectOnComputer(nullptr, kLocalServer, IID_IKSProgress, &out));
  EXPECT_EQ(poison, out);
}

TEST_F(ServerConnectionTest, AComputerThatDoesNotAnswerGivesTheActivationsFailure) {
  // A loopback address on which nothing listens.
  ASSERT_TRUE(CvSetMachineString(u"SOFTWARE\\Corvana\\Computers\\Silent", u"Endpoint", "127.0.0.3:1"));
  void* const poison = reinterpret_cast<void*>(0x5A5A);
  void* out = poison;
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
            KsToolsCreateObjectOnComputer(u"Silent", kLocalServer, IID_DKSServer, &out));
  EXPECT_EQ(poison, out);
}

TEST_F(ServerConnectionTest, AnotherComputerIsReachedOverTlsWithTheCredentialsStoredForIt) {
  OtherComputer other(root_.path(), kPassword);
  ASSERT_TRUE(other.ok()) << other.Log();
  struct Case {
    const char* name;
    const char16_t* user;  // stored for VaultB; null: nothing stored
    std::u16string password;
    HRESULT expected;
  } cases[] = {
      {"nothing stored", nullptr, u"", E_ACCESSDENIED},
      {"a wrong password", u"alice", u"looking glass", E_ACCESSDENIED},
      {"the account's password", u"alice", u"wonder land", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user) { ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", c.user, c.password)); }
    ComPtr<DKSServer> vault;
    EXPECT_EQ(c.expected, KsToolsConnectToServer(u"VaultB", &vault));
    EXPECT_EQ(c.expected == S_OK, static_cast<bool>(vault));
    if (vault) { EXPECT_EQ(u"VAULTB", ComputerOf(vault.Get())); }
  }
}

}  // namespace
