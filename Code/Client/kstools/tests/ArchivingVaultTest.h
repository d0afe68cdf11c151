// A vault to archive on the second test computer: the vault Docs of a new data store Second on VaultB, the tools
// library's module registered as an installation registers it (it holds the archiving class), and an empty folder
// for archives under the test's state root.
#pragma once

#include "ManagedComputerTest.h"

#include <KsTools/KsToolsCreation.h>

#include <cstdlib>
#include <filesystem>

namespace kstools_test {

class ArchivingVaultTest : public ManagedComputerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ManagedComputerTest::SetUp());
    ASSERT_TRUE(CvRegisterModule(KSTOOLS_MODULE));
    ASSERT_NO_FATAL_FAILURE(NewDataStore(u"Second"));
    ASSERT_EQ(S_OK, KsToolsNewVault(u"VaultB", u"Second", u"Docs", 0, 1, nullptr));
    archives_ = std::filesystem::path(std::getenv("CORVANA_ROOT")) / "archives";
    std::filesystem::create_directories(archives_);
  }

  // The vault Docs of Second, opened on computer (VaultB as dave; null: this computer) at the present (null when
  // it does not open).
  static ComPtr<IKSDocumentRepository> OpenVault(const char16_t* computer = u"VaultB") {
    ComPtr<IKSDocumentRepository> repository;
    VARIANT now;
    VariantInit(&now);
    if (FAILED(KsToolsCreateObjectOnComputer(computer, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                             reinterpret_cast<void**>(&repository))) ||
        FAILED(repository->OpenRepository(BStr(u"Second").Get(), BStr(u"Docs").Get(), &now, nullptr, VARIANT_TRUE,
                                          nullptr, 2, nullptr))) {
      return nullptr;
    }
    return repository;
  }

  std::filesystem::path archives_;
};

}  // namespace kstools_test
