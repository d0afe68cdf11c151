// The computer "VaultB" (see VaultComputers.h) reached as dave, whom its settings name the server's manager: an
// account the server's user directory knows, who may make data stores and vaults there and remove the history of a
// vault he made. (This computer's own caller in the tests is the local system, which that directory does not
// know, so a vault's repository refuses its writes.)
#pragma once

#include "VaultComputers.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsParameters.h>

#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kstools_test {

class ManagedComputerTest : public ::testing::Test {
 protected:
  static constexpr char16_t kProduct[] = u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion";

  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(NameThisComputer("VaultA", "vaulta-host", "example.test"));
    ASSERT_TRUE(RegisterVaultServer());
    other_ = std::make_unique<OtherComputer>(root_.path(), "pw");
    ASSERT_TRUE(other_->ok()) << other_->Log();
    ASSERT_TRUE(other_->OnThisComputer([] { return SetDefault(u"\\OML\\KSServerManagerAccount", u"dave"); }));
    ASSERT_TRUE(StoreCredentials(u"VaultB", u"dave", u"pw"));
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

  // A data store of VaultB made through the tools library, with no vault yet, that the server opens as a vault of
  // the document model as it is.
  void NewDataStore(const char16_t* name) {
    VARIANT main, rootArray;
    VariantInit(&main);
    VariantInit(&rootArray);
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/%s";
    KsToolsSetServiceParameter(&main, u"EngineType", KSTOOLS_PARAMETER_STRING, u"Quarrystore 5");
    KsToolsSetServiceParameter(&main, u"DataPath", KSTOOLS_PARAMETER_STRING, folder.c_str());
    KsToolsSetServiceParameter(&rootArray, u"RootPath", KSTOOLS_PARAMETER_STRING, (folder + u"/streams").c_str());
    const HRESULT made = KsToolsNewDatastore(u"VaultB", name, &main, &rootArray, nullptr);
    VariantClear(&main);
    VariantClear(&rootArray);
    ASSERT_EQ(S_OK, made);
  }

  // Sets the text value of VaultB's data store's key of the installed data stores, as its administrator does.
  void SetDataStoreText(const char16_t* dataStore, const char16_t* value, const std::u16string& text) {
    ASSERT_TRUE(other_->OnThisComputer([&] {
      return CvSetMachineString(std::u16string(kProduct) + u"\\Installed DataStores\\" + dataStore, value,
                                WideToUtf8(text));
    }));
  }

  // The vault's display name as VaultB's repository gives it at moment (0: now), or the open's failure as
  // "<open failed XXXXXXXX>"; with moment 0, *seenAt takes the moment the vault was seen at.
  static std::string DisplayNameAt(const char16_t* dataStore, const char16_t* section, DATE moment,
                                   DATE* seenAt = nullptr) {
    ComPtr<IKSDocumentRepository> repository;
    if (FAILED(KsToolsCreateObjectOnComputer(u"VaultB", CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository)))) {
      return "<no repository>";
    }
    VARIANT at;
    VariantInit(&at);
    if (moment != 0) {
      at.vt = VT_DATE;
      at.date = moment;
    }
    const HRESULT opened = repository->OpenRepository(BStr(dataStore).Get(), BStr(section).Get(), &at, nullptr,
                                                      VARIANT_FALSE, nullptr, 2, nullptr);
    if (FAILED(opened)) {
      char text[32];
      std::snprintf(text, sizeof text, "<open failed %08X>", static_cast<unsigned>(opened));
      return text;
    }
    if (seenAt) { EXPECT_EQ(S_OK, repository->get_MomentDate(seenAt)); }
    BStr name;
    const HRESULT hr = repository->get_DisplayName(&name);
    repository->CloseRepository(VARIANT_FALSE);
    return SUCCEEDED(hr) && name.Get() ? WideToUtf8(name.Get()) : "<unread>";
  }

 private:
  static bool SetDefault(const std::u16string& subkey, const char16_t* text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kProduct) + subkey).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const DWORD size = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
    const bool set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
  }

  CvTempStateRoot root_;
  std::unique_ptr<OtherComputer> other_;
  bool joined_ = false;
};

}  // namespace kstools_test
