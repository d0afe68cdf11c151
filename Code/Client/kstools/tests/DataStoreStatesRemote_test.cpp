// The server's list of its data stores with their states, asked of another computer's vault server over TLS by
// accounts that logged on there with a good password: the server's manager account gets it, any other account is
// refused (the console then lists the installed data stores without their states), an administrator of that
// computer too.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomServer.h>

#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DataStoreStatesRemoteTest, OnlyTheServersManagerGetsTheListOverTheWire) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());  // the modules that carry the calls, as installed
  kstools_test::OtherComputer other(root.path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  // carol manages that computer's vault server, as its administrator configures it there.
  ASSERT_TRUE(other.AddOrdinaryAccount("carol", "Carol", "pw"));
  ASSERT_TRUE(other.NameServerManager(u"carol"));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const struct {
    const char16_t* account;
    HRESULT listed;
  } cases[] = {{u"alice", E_ACCESSDENIED}, {u"carol", S_OK}, {u"dave", E_ACCESSDENIED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.account));
    ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", c.account, u"pw"));
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server)) << other.Log();
    ComPtr<DKSServer5> lister;
    ASSERT_EQ(S_OK, server->QueryInterface(IID_DKSServer5, reinterpret_cast<void**>(&lister)));
    VARIANT states;
    VariantInit(&states);
    EXPECT_EQ(c.listed, lister->ListDataStoreStates(&states));
    // Refused, nothing comes back; listed, one row per data store ("Main" only).
    EXPECT_EQ(c.listed == S_OK ? VT_ARRAY | VT_VARIANT : VT_EMPTY, states.vt);
    if (states.vt == (VT_ARRAY | VT_VARIANT)) {
      LONG low = 0, high = -1;
      SafeArrayGetLBound(states.parray, 1, &low);
      SafeArrayGetUBound(states.parray, 1, &high);
      EXPECT_EQ(1, high - low + 1);
    }
    VariantClear(&states);
    // The plain list of installed data stores stays open to every account that logged on.
    VARIANT installed;
    VariantInit(&installed);
    EXPECT_EQ(S_OK, server->GetInstalledDataStores(&installed));
    VariantClear(&installed);
  }
  CoUninitialize();
}

}  // namespace
