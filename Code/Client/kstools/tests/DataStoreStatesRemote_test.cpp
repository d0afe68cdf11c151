// The server's list of its data stores with their states, asked of another computer's vault server over TLS by
// accounts that logged on there with a good password: the server's manager account gets it, any other account is
// refused (the console then lists the installed data stores without their states), an administrator of that
// computer too. That plain list names the server's fresh vaults to every account that logged on.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>
#include <objsrv/KsomServer.h>

#include "ManagedComputerTest.h"
#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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

// The names in the server's plain list of installed data stores, sorted; "<failed XXXXXXXX>" when it is refused.
std::vector<std::string> InstalledNames(DKSServer* server) {
  VARIANT installed;
  VariantInit(&installed);
  const HRESULT hr = server->GetInstalledDataStores(&installed);
  if (FAILED(hr)) {
    char text[32];
    std::snprintf(text, sizeof text, "<failed %08X>", static_cast<unsigned>(hr));
    return {text};
  }
  std::vector<std::string> names;
  LONG low = 0, high = -1;
  if (installed.vt == (VT_ARRAY | VT_VARIANT)) {
    SafeArrayGetLBound(installed.parray, 1, &low);
    SafeArrayGetUBound(installed.parray, 1, &high);
  }
  for (LONG i = low; i <= high; ++i) {
    VARIANT name;
    VariantInit(&name);
    SafeArrayGetElement(installed.parray, &i, &name);
    names.push_back(name.vt == VT_BSTR ? WideToUtf8(name.bstrVal) : "<not a name>");
    VariantClear(&name);
  }
  VariantClear(&installed);
  std::sort(names.begin(), names.end());
  return names;
}

using InstalledDataStoresRemoteTest = kstools_test::ManagedComputerTest;

// Fresh vaults are up to date from the start, before anyone has opened them: the one the server made for itself
// and one its manager has just made through the tools. The plain list of installed data stores names both to an
// account that is none of the server's administrators, as it does to the manager.
TEST_F(InstalledDataStoresRemoteTest, FreshVaultsAreListedToAnOrdinaryAccountAsToTheManager) {
  ASSERT_NO_FATAL_FAILURE(NewDataStore(u"Drawings"));
  for (const char16_t* account : {u"dave", u"alice"}) {
    SCOPED_TRACE(WideToUtf8(account));
    ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", account, u"pw"));
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server));
    EXPECT_EQ((std::vector<std::string>{"Drawings", "Main"}), InstalledNames(server.Get()));
  }
}

}  // namespace
