// The web client's settings and published web locations through the tools, on this computer (no vault server
// runs: the vaults' web-access settings cannot be asked) and on another computer with its vault server.
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsWebClient.h>

#include "VaultComputers.h"

#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr HRESULT kNameCollision = static_cast<HRESULT>(0xD0000035);

std::u16string Take(BSTR text) {
  std::u16string copy = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
  SysFreeString(text);
  return copy;
}

// The web client's key of this computer, created.
HKEY WebLink(const char16_t* below = nullptr) {
  HKEY key = nullptr;
  std::u16string path = u"WebLink";
  if (below) path += std::u16string(u"\\") + below;
  EXPECT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, path.c_str(), &key));
  return key;
}

void SetValue(HKEY key, const char16_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
}

// COM joined for the test's thread, as the vaults' settings are asked through it.
class ComThread {
 public:
  ComThread() : joined_(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK) {}
  ~ComThread() {
    if (joined_) CoUninitialize();
  }
  bool joined() const { return joined_; }

 private:
  bool joined_;
};

// The CheckCredentials value of a location: -1 when absent.
LONG CheckCredentials(const char16_t* locationKey) {
  HKEY key = WebLink((std::u16string(u"Published Locations\\") + locationKey).c_str());
  DWORD value = 0, size = 4;
  const LONG status = RegQueryValueExW(key, u"CheckCredentials", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                       &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? static_cast<LONG>(value) : -1;
}

TEST(WebClientTest, SettingsAreReadAsTextsAndAbsentOnesAreNoError) {
  CvTempStateRoot root;
  LONG configured = -1;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsIsWebClientConfigured(nullptr, &configured));
  EXPECT_EQ(0, configured);
  EXPECT_EQ(E_POINTER, KsIsWebClientConfigured(nullptr, nullptr));
  BSTR address = nullptr, mapping = nullptr, viewing = nullptr, connector = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsGetWebClientSettings(u"", &address, nullptr, nullptr, nullptr));

  ASSERT_EQ(S_OK, KsSetWebClientSettings(nullptr, u"http://web", u"http://viewer", u"tw"));
  ASSERT_EQ(S_OK, KsIsWebClientConfigured(nullptr, &configured));
  EXPECT_EQ(0, configured);
  HKEY key = WebLink();
  SetValue(key, u"WebClient", REG_SZ, u"1", 4);
  ASSERT_EQ(S_OK, KsIsWebClientConfigured(nullptr, &configured));
  EXPECT_EQ(1, configured);
  ASSERT_EQ(S_OK, KsGetWebClientSettings(nullptr, &address, &mapping, &viewing, &connector));
  EXPECT_EQ(u"http://web", Take(address));
  EXPECT_EQ(u"(null)", Take(mapping));
  EXPECT_EQ(u"http://viewer", Take(viewing));
  EXPECT_EQ(u"tw", Take(connector));
  RegCloseKey(WebLink(u"UserPreferences\\Default"));
  EXPECT_EQ(S_OK, KsGetWebClientSettings(nullptr, nullptr, nullptr, nullptr, &connector));
  EXPECT_EQ(u"tw", Take(connector));

  const DWORD number = 1;
  const struct Case {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
  } bad[] = {
      {"another type", REG_DWORD, &number, 4},
      {"one byte", REG_SZ, u"a", 1},
      {"no bytes", REG_SZ, nullptr, 0},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    SetValue(key, u"URLMapping", c.type, c.data, c.size);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), KsGetWebClientSettings(nullptr, &address, &mapping, &viewing,
                                                                             nullptr));
    EXPECT_EQ(nullptr, address);
    EXPECT_EQ(nullptr, mapping);
    EXPECT_EQ(S_OK, KsGetWebClientSettings(nullptr, &address, nullptr, nullptr, nullptr));  // not asked for
    EXPECT_EQ(u"http://web", Take(address));
  }
  RegCloseKey(key);
}

TEST(WebClientTest, LocationsAreWrittenWithUniqueDisplayNamesReadEnumeratedAndDeleted) {
  CvTempStateRoot root;
  BSTR name = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsEnumPublishedLocations(nullptr, 0, &name));
  RegCloseKey(WebLink());
  EXPECT_EQ(S_FALSE, KsEnumPublishedLocations(nullptr, 0, &name));

  const struct Step {
    const char* what;
    const char16_t* key;
    const char16_t* vault;
    const char16_t* name;
    HRESULT expected;
  } steps[] = {
      {"a first location", u"plans", u"D-Projects,S-Plans", u"Plans", S_OK},
      {"a location without name", u"Archive", u"D-Projects,S-Archive", nullptr, S_OK},
      {"another's name in other case", u"drafts", u"D-Projects", u"PLANS", kNameCollision},
      {"a name another shows by its key", u"drafts", u"D-Projects", u"archive", kNameCollision},
      {"its own name again", u"PLANS", u"D-Projects,S-Plans", u"plans", S_OK},
      {"an empty key", u"", u"D-Projects", u"Empty", E_INVALIDARG},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.expected, KsAddPublishedLocation(nullptr, s.key, s.vault, s.name, nullptr));
  }
  std::vector<std::u16string> keys;
  for (DWORD i = 0; KsEnumPublishedLocations(nullptr, i, &name) == S_OK; ++i) keys.push_back(Take(name));
  EXPECT_EQ((std::vector<std::u16string>{u"Archive", u"plans"}), keys);  // nothing of the refused ones
  EXPECT_EQ(S_FALSE, KsEnumPublishedLocations(nullptr, 2, &name));
  EXPECT_EQ(nullptr, name);

  BSTR vault = nullptr, shown = nullptr, page = nullptr, scope = nullptr;
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"plans", &vault, &shown, &page, &scope));
  EXPECT_EQ(u"D-Projects,S-Plans", Take(vault));
  EXPECT_EQ(u"plans", Take(shown));
  EXPECT_EQ(u"", Take(page));  // written empty
  EXPECT_EQ(u"", Take(scope));
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"archive", nullptr, &shown, nullptr, nullptr));
  EXPECT_EQ(u"archive", Take(shown));  // the key name serves

  ASSERT_EQ(S_OK, KsModifyPublishedLocation(nullptr, u"Archive", nullptr, nullptr, u"start.htm", u"docs"));
  ASSERT_EQ(S_OK, KsGetPublishedLocation(nullptr, u"Archive", &vault, nullptr, &page, &scope));
  EXPECT_EQ(u"D-Projects,S-Archive", Take(vault));
  EXPECT_EQ(u"start.htm", Take(page));
  EXPECT_EQ(u"docs", Take(scope));

  ASSERT_EQ(S_OK, KsDeletePublishedLocation(nullptr, u"PLANS"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsGetPublishedLocation(nullptr, u"plans", &vault, nullptr,
                                                                             nullptr, nullptr));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsDeletePublishedLocation(nullptr, u"plans"));
  EXPECT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"drafts", u"D-Projects", u"plans", u"p.htm"));
}

// Without an answer from the vault's server, or without a vault text that reads, the flag stays as it was.
TEST(WebClientTest, CheckCredentialsIsLeftAloneWhenTheVaultCannotBeAsked) {
  CvTempStateRoot root;
  ComThread com;
  ASSERT_TRUE(com.joined());
  ASSERT_EQ(S_OK, KsAddPublishedLocation(nullptr, u"plans", u"D-Projects", u"Plans", nullptr));
  EXPECT_EQ(-1, CheckCredentials(u"plans"));
  HKEY key = WebLink(u"Published Locations\\plans");
  const DWORD one = 1;
  SetValue(key, u"CheckCredentials", REG_DWORD, &one, 4);
  RegCloseKey(key);
  for (const char16_t* vault : {u"D-Projects", u"not a location", static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(vault ? WideToUtf8(vault) : "null");
    EXPECT_EQ(S_OK, KsModifyPublishedLocation(nullptr, u"plans", vault, u"Plans", nullptr, nullptr));
    EXPECT_EQ(1, CheckCredentials(u"plans"));
  }
}

TEST(WebClientTest, AnotherComputersLocationsFollowItsVaults) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot root;
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());  // the interfaces' proxies
  ComThread com;
  ASSERT_TRUE(com.joined());
  kstools_test::OtherComputer other(root.path(), "wonder land");
  ASSERT_TRUE(other.ok()) << other.Log();
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"dave", u"wonder land"));
  {
    // VaultB's vault as its server made it.
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server));
    ComPtr<IDispatch> found;
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
    ASSERT_EQ(S_OK, found.As(&store));
  }
  LONG expected = -1;
  ASSERT_EQ(S_OK, KsToolsGetWebAccessParameters(u"VaultB", u"Main", u"Main", nullptr, nullptr, nullptr, &expected,
                                                nullptr));
  ASSERT_EQ(S_OK, KsSetWebClientSettings(u"VaultB", u"http://b", nullptr, u"tw"));
  ASSERT_EQ(S_OK, KsAddPublishedLocation(u"VaultB", u"main", u"M-VaultB,D-Main", u"Main vault", u"index.htm"));
  EXPECT_EQ(kNameCollision, KsAddPublishedLocation(u"VaultB", u"other", u"D-Main", u"MAIN VAULT", nullptr));
  BSTR name = nullptr, page = nullptr;
  ASSERT_EQ(S_OK, KsEnumPublishedLocations(u"VaultB", 0, &name));
  EXPECT_EQ(u"main", Take(name));
  ASSERT_EQ(S_OK, KsGetPublishedLocation(u"VaultB", u"main", nullptr, &name, &page, nullptr));
  EXPECT_EQ(u"Main vault", Take(name));
  EXPECT_EQ(u"index.htm", Take(page));
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(u"VaultB", TRUE, u"WebLink\\Published Locations\\main", &key));
  DWORD flag = 7, size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"CheckCredentials", nullptr, nullptr, reinterpret_cast<BYTE*>(&flag),
                                            &size));
  RegCloseKey(key);
  EXPECT_EQ(static_cast<DWORD>(expected ? 1 : 0), flag);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsEnumPublishedLocations(nullptr, 0, &name));  // none here
  EXPECT_EQ(S_OK, KsDeletePublishedLocation(u"VaultB", u"main"));
  EXPECT_EQ(S_FALSE, KsEnumPublishedLocations(u"VaultB", 0, &name));
}

}  // namespace
