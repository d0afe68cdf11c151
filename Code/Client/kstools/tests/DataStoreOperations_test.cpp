// Backup and restore of a data store against the vault server as a real process: the engine's backup, a restore
// refused over the working data store, a restore into the deleted one, and a failed restore that changes nothing;
// the removal of a vault's history through its repository, here, on another computer that refuses it, and there
// as the account that made the vault.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>

#include "ManagedComputerTest.h"
#include "VaultServerTest.h"

#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository.h>


#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Files/Paths.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Main's vault on computer opened through its repository as it was at moment (0: now), outside user mode, and
// closed without keeping anything; the open's result. With moment 0 the outs take the moment the vault was seen at
// and its main work package's ID.
HRESULT OpenMainAt(LPCWSTR computer, DATE moment, DATE* seenAt = nullptr, GUID* mainWorkPackage = nullptr) {
  ComPtr<IKSDocumentRepository> repository;
  HRESULT hr = KsToolsCreateObjectOnComputer(computer, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  VARIANT at;
  VariantInit(&at);
  if (moment != 0) {
    at.vt = VT_DATE;
    at.date = moment;
  }
  hr = repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &at, nullptr, VARIANT_FALSE, nullptr, 2,
                                  nullptr);
  if (FAILED(hr)) return hr;
  if (seenAt) {
    EXPECT_EQ(S_OK, repository->get_MomentDate(seenAt));
  }
  ComPtr<IKSWorkPackage> main;
  BStr id;
  if (mainWorkPackage && SUCCEEDED(repository.As(&main)) && SUCCEEDED(main->get_ID(&id)) && id.Get()) {
    EXPECT_EQ(S_OK, CLSIDFromString(id.Get(), mainWorkPackage));
  }
  main.Reset();
  repository->CloseRepository(VARIANT_FALSE);
  return hr;
}

class DataStoreOperationsTest : public kstools_test::VaultServerTest {
 protected:
  std::u16string FirstSection() {
    BSTR name = nullptr, display = nullptr;
    const HRESULT hr = KsToolsGetFirstSection(nullptr, u"Main", &name, &display);
    std::u16string text = hr == S_OK && name ? std::u16string(name) : std::u16string(u"<none>");
    SysFreeString(name);
    SysFreeString(display);
    return text;
  }

  // The backup of Main in its backup location (a server path); the same folder as a path of this process.
  std::u16string Backup(std::string* folder) {
    EXPECT_EQ(S_OK, KsToolsPrepareForBackup(nullptr, u"Main", nullptr, nullptr));
    BSTR location = nullptr;
    EXPECT_EQ(S_OK, KsToolsGetBackupLocation(nullptr, u"Main", &location, nullptr));
    std::u16string text = location ? location : u"";
    SysFreeString(location);
    EXPECT_EQ(0u, CvResolvePath(text.c_str(), folder));
    return text;
  }
};

TEST_F(DataStoreOperationsTest, ABackupIsRestoredOnlyWhenNoWorkingDataStoreHasItsName) {
  SetMark(41);
  std::string folder;
  const std::u16string location = Backup(&folder);
  ASSERT_TRUE(std::filesystem::exists(folder + "/DataStore.ini"));
  SetMark(42);

  // Main is open and working: its database is not replaced under its clients.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BUSY), KsToolsRestoreBackupAt(nullptr, location.c_str(), nullptr, nullptr));
  EXPECT_EQ(42, Mark());

  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  EXPECT_EQ(-1, Mark());
  IErrorInfo* error = nullptr;
  EXPECT_EQ(S_OK, KsToolsRestoreBackupAt(nullptr, location.c_str(), nullptr, &error));
  if (error) error->Release();
  EXPECT_EQ(41, Mark());
  EXPECT_EQ(u"Main", FirstSection());
}

TEST_F(DataStoreOperationsTest, AFailedRestoreLeavesTheComputerAsItWas) {
  SetMark(41);
  std::string folder;
  const std::u16string location = Backup(&folder);
  ASSERT_EQ(S_OK, KsToolsDeleteDatastore(nullptr, u"Main", nullptr));
  // The backup's database made unreadable: the engine refuses it before anything is replaced.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "DataStore.ini") std::ofstream(entry.path(), std::ios::trunc) << "not a database";
  }
  IErrorInfo* error = nullptr;
  EXPECT_TRUE(FAILED(KsToolsRestoreBackupAt(nullptr, location.c_str(), nullptr, &error)));
  if (error) error->Release();
  // Nothing of the failed restore stays registered.
  EXPECT_EQ(-1, Mark());
  VARIANT sections;
  EXPECT_TRUE(FAILED(KsToolsGetInstalledSections(nullptr, u"Main", &sections, nullptr)));
  VariantClear(&sections);
}

TEST_F(DataStoreOperationsTest, MissingNamesAreRefusedBeforeAnyCall) {
  EXPECT_EQ(E_INVALIDARG, KsToolsPrepareForBackup(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsCreateBackup(nullptr, u"", 1, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsRestoreBackupAt(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsDeleteDatastore(nullptr, u"", nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsDeleteSection(nullptr, u"Main", nullptr, nullptr));
  // The target exists; without a source nothing is imported.
  EXPECT_EQ(E_INVALIDARG, KsToolsImportDatastore(nullptr, u"Main", nullptr, nullptr, 0, nullptr, nullptr));
}

TEST_F(DataStoreOperationsTest, TheSectionsAreListedWithTheirNames) {
  // The server gives every data store one vault of its own name.
  VARIANT sections;
  ASSERT_EQ(S_OK, KsToolsGetInstalledSections(nullptr, u"Main", &sections, nullptr));
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(sections.parray, 1, &lower);
  SafeArrayGetUBound(sections.parray, 1, &upper);
  EXPECT_EQ(1, upper - lower + 1);
  VariantClear(&sections);
  BSTR name = nullptr, display = nullptr;
  ASSERT_EQ(S_OK, KsToolsGetFirstSection(nullptr, u"Main", &name, &display));
  EXPECT_EQ(std::u16string(u"Main"), name);
  EXPECT_EQ(std::u16string(u"Main"), display);
  SysFreeString(name);
  SysFreeString(display);
  EXPECT_TRUE(FAILED(KsToolsGetFirstSection(nullptr, u"Elsewhere", &name, nullptr)));
  EXPECT_EQ(nullptr, name);
}

// The recovery log goes through the vault's repository (written end to end in the vault server's tests): a log
// the server cannot write comes back as its refusal, never a success. (The history removal's answers are the next
// test's: they depend on the caller's account.)
TEST_F(DataStoreOperationsTest, MaintenanceThroughTheRepositoryIsNeverAFalseSuccess) {
  EXPECT_EQ(E_INVALIDARG, KsToolsCreateRecoveryLog(u"Silent", u"Main", u"Main", nullptr, 0, 0, nullptr));
  EXPECT_TRUE(FAILED(KsToolsCreateRecoveryLog(nullptr, u"Main", u"Main", u"C:\\Logs\\Main.log", 0, 0, nullptr)));
}

// A vault that opens: the history removal reaches its repository for the whole vault (no work package, or the
// all-zero one) and for one work package. Whether the server lets the caller remove history depends on the caller's
// account, so a whole-vault removal may succeed or come back refused with the server's error object; a work
// package the vault does not have is always refused with one; neither is ever the library's own refusal.
TEST_F(DataStoreOperationsTest, HistoryRemovalReachesTheVaultsRepository) {
  ASSERT_NO_FATAL_FAILURE(OpenVaultOnce());
  const GUID none{};
  const GUID unknown = {0x3E8A1F27, 0x5C0B, 0x4D9E, {0x8A, 0x61, 0x2F, 0x40, 0x7B, 0x93, 0xC1, 0x05}};
  const struct {
    const char* what;
    const GUID* workPackage;
    LONG removeBaselines;
    bool mayFail;
  } cases[] = {
      {"whole vault, no work package", nullptr, 0, true},
      {"whole vault, the all-zero work package, baselines too", &none, 1, true},
      {"a work package the vault does not have", &unknown, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IErrorInfo* error = nullptr;
    const HRESULT hr = KsToolsRemoveHistory(nullptr, u"Main", u"Main", c.workPackage, 45000.0, c.removeBaselines,
                                            &error);
    EXPECT_NE(E_NOTIMPL, hr);
    if (!c.mayFail) {
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    }
    EXPECT_EQ(FAILED(hr), error != nullptr) << std::hex << hr;
    if (error) error->Release();
  }
}

// On another computer, as an account that manages its server but holds no right on the vault: the removal is
// refused with the server's error object, by the whole vault and by the main work package found by its ID (a work
// package the vault does not have is not found at all), and the vault as it was stays to be seen.
TEST(HistoryRemovalRemoteTest, ARefusedRemovalTakesNothingAway) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());
  kstools_test::OtherComputer other(root.path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"dave", u"pw"));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server));
    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, found.As(&store));
  }
  DATE seen = 0;
  GUID mainWorkPackage{};
  ASSERT_EQ(S_OK, OpenMainAt(u"VaultB", 0, &seen, &mainWorkPackage));
  const GUID none{};
  ASSERT_NE(0, std::memcmp(&none, &mainWorkPackage, sizeof none));
  const GUID unknown = {0x3E8A1F27, 0x5C0B, 0x4D9E, {0x8A, 0x61, 0x2F, 0x40, 0x7B, 0x93, 0xC1, 0x05}};
  const struct {
    const char* what;
    const GUID* workPackage;
    HRESULT expected;
  } cases[] = {
      {"whole vault", nullptr, E_ACCESSDENIED},
      {"main work package", &mainWorkPackage, E_ACCESSDENIED},
      {"unknown work package", &unknown, KSOM_E_CANNOTGETOBJECT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IErrorInfo* error = nullptr;
    EXPECT_EQ(c.expected, KsToolsRemoveHistory(u"VaultB", u"Main", u"Main", c.workPackage, 0, 1, &error));
    EXPECT_NE(nullptr, error);
    if (error) error->Release();
    EXPECT_EQ(S_OK, OpenMainAt(u"VaultB", seen));
  }
  CoUninitialize();
}

using ManagedHistoryRemovalTest = kstools_test::ManagedComputerTest;

// As the server's manager, who made the vault and holds the rights on it, the removal succeeds: the vault as it was before the last
// change can no longer be seen, the vault as it is now stays.
TEST_F(ManagedHistoryRemovalTest, ARemovalTakesTheOlderVersionsAndKeepsTheCurrentOnes) {
  constexpr char kHistoryRemoved[] = "<open failed 8004108A>";
  ASSERT_NO_FATAL_FAILURE(NewDataStore(u"Second"));
  ASSERT_EQ(S_OK, KsToolsNewVault(u"VaultB", u"Second", u"Docs", 0, 1, nullptr));
  DATE named = 0;
  ASSERT_EQ("Docs", DisplayNameAt(u"Second", u"Docs", 0, &named));
  ASSERT_EQ(S_OK, KsToolsSetVaultDisplayName(u"VaultB", u"Second", u"Docs", u"Drawings", nullptr));
  ASSERT_EQ("Docs", DisplayNameAt(u"Second", u"Docs", named));
  IErrorInfo* error = nullptr;
  EXPECT_EQ(S_OK, KsToolsRemoveHistory(u"VaultB", u"Second", u"Docs", nullptr, 0, 0, &error));
  EXPECT_EQ(nullptr, error);
  if (error) error->Release();
  EXPECT_EQ(kHistoryRemoved, DisplayNameAt(u"Second", u"Docs", named));
  EXPECT_EQ("Drawings", DisplayNameAt(u"Second", u"Docs", 0));
}

}  // namespace
