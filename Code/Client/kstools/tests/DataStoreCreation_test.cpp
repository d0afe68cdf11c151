// Creating data stores and vaults against the vault server as a real process: the engine version chosen through
// the server computer's default engine and put back afterwards, and the vault whose display name needs the
// repository.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>

#include "ManagedComputerTest.h"
#include "VaultComputers.h"
#include "VaultServerTest.h"

#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdAutomation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

class DataStoreCreationTest : public kstools_test::VaultServerTest {
 protected:
  void TearDown() override {
    VariantClear(&main_);
    VariantClear(&rootArray_);
    VaultServerTest::TearDown();
  }

  // The parameters of a data store under the test's root with the engine type given.
  void Parameters(const char16_t* engineType) {
    VariantClear(&main_);
    VariantClear(&rootArray_);
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/%s";
    if (engineType) KsToolsSetServiceParameter(&main_, u"EngineType", KSTOOLS_PARAMETER_STRING, engineType);
    KsToolsSetServiceParameter(&main_, u"DataPath", KSTOOLS_PARAMETER_STRING, folder.c_str());
    KsToolsSetServiceParameter(&rootArray_, u"RootPath", KSTOOLS_PARAMETER_STRING, (folder + u"/streams").c_str());
  }

  // The engine library registered for the data store name; empty when it is not registered.
  static std::string EngineLibrary(const std::u16string& name) {
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\Pellam\\Kestrane Crewline\\CurrentVersion\\Installed DataStores\\" +
                                name + u"\\CompoundItemService";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char16_t text[64] = {};
    DWORD size = sizeof text - sizeof(char16_t), type = 0;
    const bool read = RegQueryValueExW(key, u"DllName", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                      ERROR_SUCCESS;
    RegCloseKey(key);
    return read ? WideToUtf8(text) : "?";
  }

  // The display name the vault's repository gives; "<unread>" when the vault does not open or answer.
  static std::string RepositoryDisplayName(const char16_t* dataStore, const char16_t* section) {
    ComPtr<IKSDocumentRepository> repository;
    if (FAILED(KsToolsCreateObjectOnComputer(nullptr, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository)))) {
      return "<unread>";
    }
    VARIANT now;
    VariantInit(&now);
    // Opened outside user mode: reading needs no account the server's directory knows.
    if (FAILED(repository->OpenRepository(BStr(dataStore).Get(), BStr(section).Get(), &now, nullptr, VARIANT_FALSE,
                                          nullptr, 2, nullptr))) {
      return "<unread>";
    }
    BStr name;
    const HRESULT hr = repository->get_DisplayName(&name);
    repository->CloseRepository(VARIANT_FALSE);
    return SUCCEEDED(hr) && name.Get() ? WideToUtf8(name.Get()) : "<unread>";
  }

  DWORD DefaultEngine() {
    DWORD value = 99;
    EXPECT_EQ(S_OK, KsToolsGetDefaultEngine(nullptr, &value));
    return value;
  }

  VARIANT main_{};
  VARIANT rootArray_{};
};

// The default engine the tools write is the one the server reads (one product root for both, with no "Active
// Product" on the computer): the data store gets the library of the engine version asked for.
TEST_F(DataStoreCreationTest, TheEngineVersionIsChosenForTheCreationAndTheEarlierDefaultPutBack) {
  struct Case {
    const char* name;
    DWORD earlier;  // 0: no value
    const char16_t* engineType;
    HRESULT expected;
    const char* library;  // the engine library the data store was registered with
  } cases[] = {
      {"newest generation, no default before", 0, u"Quarrystore 5", S_OK, "qs5.dll"},
      {"third generation, default 5 before", 5, u"Quarrystore 3", S_OK, "qs3.dll"},
      {"first generation, default 3 before", 3, nullptr, S_OK, "Quorvel.dll"},
      {"an unknown engine", 3, u"Paradox", E_INVALIDARG, ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, KsToolsSetDefaultEngine(nullptr, c.earlier));
    Parameters(c.engineType);
    const std::u16string name = u"Store" + Utf8ToWide(std::to_string(++number));
    IErrorInfo* error = nullptr;
    EXPECT_EQ(c.expected, KsToolsNewDatastore(nullptr, name.c_str(), &main_, &rootArray_, &error));
    if (error) error->Release();
    EXPECT_EQ(c.earlier, DefaultEngine());
    EXPECT_EQ(c.library, EngineLibrary(name));
  }
}

TEST_F(DataStoreCreationTest, TheInstalledEnginesAreFoundWithoutChangingTheDefaultEngine) {
  for (DWORD earlier : {0u, 3u}) {
    ASSERT_EQ(S_OK, KsToolsSetDefaultEngine(nullptr, earlier));
    LONG mask = 0;
    ASSERT_EQ(S_OK, KsToolsGetInstalledDatabaseEngines(nullptr, &mask));
    EXPECT_TRUE(mask & KSTOOLS_INSTALLED_QUARRYSTORE5);
    EXPECT_FALSE(mask & KSTOOLS_INSTALLED_ORACLE5);
    EXPECT_EQ(earlier, DefaultEngine());
  }
}

// A data store on a database server is created with the newest form the server offers, from another process too:
// its local data path reaches the server, which refuses one longer than a path before anything is registered.
TEST_F(DataStoreCreationTest, ADatabaseServerStoreIsCreatedWithTheNewestFormTheServerOffers) {
  Parameters(u"MS-SQL 5");
  KsToolsSetServiceParameter(&main_, u"Servername", KSTOOLS_PARAMETER_STRING, u"db.example.test");
  KsToolsSetServiceParameter(&main_, u"LocalDataPath", KSTOOLS_PARAMETER_STRING,
                             (u"L:\\" + std::u16string(300, u'x')).c_str());
  IErrorInfo* error = nullptr;
  EXPECT_EQ(E_INVALIDARG, KsToolsNewDatastore(nullptr, u"OnServer", &main_, &rootArray_, &error));
  if (error) error->Release();
  EXPECT_EQ("", EngineLibrary(u"OnServer"));
}

TEST_F(DataStoreCreationTest, ANewVaultIsRefusedBeforeItsDisplayNameIsTouched) {
  Parameters(u"Quarrystore 5");
  ASSERT_EQ(S_OK, KsToolsNewDatastore(nullptr, u"Second", &main_, &rootArray_, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsNewVault(nullptr, u"Second", nullptr, 0, 1, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsNewVault(nullptr, nullptr, u"Docs", 0, 1, nullptr));
  // The server gives a new data store its one vault (made when it is first opened): another is refused by the
  // server itself, and the step that names a vault (through the vault's repository) is never reached.
  BSTR name = nullptr;
  ASSERT_EQ(S_OK, KsToolsGetFirstSection(nullptr, u"Second", &name, nullptr));
  EXPECT_EQ(std::u16string(u"Second"), name);
  SysFreeString(name);
  ASSERT_EQ("Second", RepositoryDisplayName(u"Second", u"Second"));
  for (LONG secondFlag : {0, 1}) {
    EXPECT_EQ(KSOM_E_ONLYONEVAULTALLOWED, KsToolsNewVault(nullptr, u"Second", u"Docs", 0, secondFlag, nullptr));
  }
}

// A data store made through the tools library (the New Vault wizard's route) gets its folder for recovery work as
// the server's own data store does: "recovery" in its own folder, made private to the server's account, and named
// in its setting, which the library reads back.
TEST_F(DataStoreCreationTest, ANewDataStoreGetsItsOwnFolderForRecoveryWork) {
  Parameters(u"Quarrystore 5");
  ASSERT_EQ(S_OK, KsToolsNewDatastore(nullptr, u"Logged", &main_, &rootArray_, nullptr));
  const std::string recovery = root_.path() + "/Logged/recovery";
  BSTR folder = nullptr;
  ASSERT_EQ(S_OK, KsToolsGetRecoveryLogFolder(nullptr, u"Logged", &folder));
  EXPECT_EQ(Utf8ToWide(recovery), folder ? std::u16string(folder) : u"<none>");
  SysFreeString(folder);
  struct stat info {};
  ASSERT_EQ(0, stat(recovery.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(0700u, info.st_mode & 07777);
}

// A vault of an existing name is refused by the server and its display name is left as it was.
TEST_F(DataStoreCreationTest, AnExistingVaultNameIsRefusedWithItsDisplayNameLeftAsItWas) {
  ComPtr<DKSServer> server;
  ASSERT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
  ComPtr<DKSDataStore> store;
  ASSERT_EQ(S_OK, found.As(&store));
  // The server's own vault opens as the server made it.
  ASSERT_EQ("Main", RepositoryDisplayName(u"Main", u"Main"));
  for (LONG secondFlag : {0, 1}) {
    IErrorInfo* error = nullptr;
    EXPECT_EQ(KSOM_E_SECTIONEXISTS, KsToolsNewVault(nullptr, u"Main", u"Main", 0, secondFlag, &error));
    if (error) error->Release();
    EXPECT_EQ("Main", RepositoryDisplayName(u"Main", u"Main"));
  }
}

using ManagedVaultCreationTest = kstools_test::ManagedComputerTest;

// In a data store of its own, which holds no vault yet, the server's manager makes a vault by either creation, and
// the vault is shown under its own name.
TEST_F(ManagedVaultCreationTest, ANewVaultIsShownUnderItsOwnName) {
  const struct {
    const char16_t* dataStore;
    const char16_t* section;
    LONG secondFlag;
  } cases[] = {{u"Second", u"Docs", 1}, {u"Third", u"Plans", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.section));
    ASSERT_NO_FATAL_FAILURE(NewDataStore(c.dataStore));
    IErrorInfo* error = nullptr;
    EXPECT_EQ(S_OK, KsToolsNewVault(u"VaultB", c.dataStore, c.section, 0, c.secondFlag, &error));
    EXPECT_EQ(nullptr, error);
    if (error) error->Release();
    EXPECT_EQ(WideToUtf8(c.section), DisplayNameAt(c.dataStore, c.section, 0));
  }
}

}  // namespace
