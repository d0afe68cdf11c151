// The archiving of a vault folder through the tools library and this library's own archiving class, registered
// on the test's state root as an installation registers it.
#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsCreation.h>

#include "ManagedComputerTest.h"

#include <vaultsvc/KsFolder.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kCurrentOnly = 0x00018000;  // format 1, no selector, no options

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A single-valued SQL answer of the archive at path, as text ("" when none).
std::string Query(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      answer = text ? text : "";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

TEST(ArchiveVaultFolderTest, MissingOrBadArgumentsAreRefusedWithNothingWritten) {
  CvTempStateRoot root;
  ASSERT_TRUE(kstools_test::RegisterModule(KSTOOLS_MODULE));
  const std::string destination = root.path() + "/archive";
  fs::create_directory(destination);
  std::ofstream(root.path() + "/file") << "x";
  const std::u16string folder = Utf8ToWide(destination), file = Utf8ToWide(root.path() + "/file"),
                       missing = Utf8ToWide(root.path() + "/missing");
  constexpr DWORD kSkipArchivedBefore = 0x00400000 | 0x0001;  // option A with a selector of one day
  const struct {
    const char* what;
    const char16_t* dataStore;
    const char16_t* vaultFolder;
    const char16_t* destination;
    DWORD word;
    HRESULT expected;
  } cases[] = {
      {"no data store", nullptr, u"\\Projects", folder.c_str(), kCurrentOnly, E_INVALIDARG},
      {"empty vault folder", u"Main", u"", folder.c_str(), kCurrentOnly, E_INVALIDARG},
      {"no destination", u"Main", u"\\Projects", nullptr, kCurrentOnly, E_INVALIDARG},
      {"destination missing", u"Main", u"\\Projects", missing.c_str(), kCurrentOnly,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"destination a file", u"Main", u"\\Projects", file.c_str(), kCurrentOnly,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"a choice not carried out", u"Main", u"\\Projects", folder.c_str(), kSkipArchivedBefore, E_NOTIMPL},
  };
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected,
              KsToolsArchiveVaultFolder(0, nullptr, c.dataStore, c.vaultFolder, c.destination, c.word, nullptr, nullptr));
    EXPECT_TRUE(Names(destination).empty());
  }
  CoUninitialize();
  EXPECT_FALSE(fs::exists(root.path() + "/missing"));
}

class ArchiveManagedVaultTest : public kstools_test::ManagedComputerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ManagedComputerTest::SetUp());
    ASSERT_TRUE(kstools_test::RegisterModule(KSTOOLS_MODULE));
    ASSERT_NO_FATAL_FAILURE(NewDataStore(u"Second"));
    ASSERT_EQ(S_OK, KsToolsNewVault(u"VaultB", u"Second", u"Docs", 0, 1, nullptr));
    destination_ = fs::path(std::getenv("CORVANA_ROOT")) / "archives";
    fs::create_directory(destination_);
  }

  // A folder named name in the vault's root, made as dave.
  void NewFolder(const char16_t* name) {
    ComPtr<IKSDocumentRepository> repository;
    ASSERT_EQ(S_OK, KsToolsCreateObjectOnComputer(u"VaultB", CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                                  reinterpret_cast<void**>(&repository)));
    VARIANT now;
    VariantInit(&now);
    ASSERT_EQ(S_OK, repository->OpenRepository(BStr(u"Second").Get(), BStr(u"Docs").Get(), &now, nullptr,
                                               VARIANT_TRUE, nullptr, 2, nullptr));
    HRESULT hr = S_OK;
    {  // the vault's objects are released before it closes
      ComPtr<IDispatch> rootFace;
      ComPtr<IKSFolder> root, made;
      hr = repository->get_Root(&rootFace);
      if (SUCCEEDED(hr)) hr = rootFace->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
      if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(name).Get(), &made);
    }
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(S_OK, repository->CloseRepository(SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE));
  }

  fs::path destination_;
};

// A folder of the vault on the other computer is archived into one complete archive file that says what was
// archived; a folder the vault does not have is a failure that writes nothing.
TEST_F(ArchiveManagedVaultTest, AFolderIsArchivedIntoOneCompleteFile) {
  ASSERT_NO_FATAL_FAILURE(NewFolder(u"Projects"));
  const std::u16string destination = Utf8ToWide(destination_.string());
  EXPECT_NE(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Elsewhere", destination.c_str(),
                                            kCurrentOnly, nullptr, nullptr));
  EXPECT_TRUE(Names(destination_).empty());

  IErrorInfo* error = nullptr;
  EXPECT_EQ(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects", destination.c_str(),
                                            kCurrentOnly, nullptr, &error));
  if (error) error->Release();
  const std::vector<std::string> names = Names(destination_);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(0u, names[0].rfind("Archive-", 0)) << names[0];
  const fs::path archive = destination_ / names[0];
  EXPECT_EQ("\\Projects", Query(archive, "SELECT value FROM archive WHERE name = 'VaultFolder'"));
  EXPECT_EQ("current", Query(archive, "SELECT value FROM archive WHERE name = 'Selector'"));
  EXPECT_EQ("0", Query(archive, "SELECT count(*) FROM revisions"));

  // A second archiving never replaces the first one.
  EXPECT_EQ(S_OK, KsToolsArchiveVaultFolder(0, u"VaultB", u"Second", u"\\Projects", destination.c_str(),
                                            kCurrentOnly, nullptr, nullptr));
  EXPECT_EQ(2u, Names(destination_).size());
}

}  // namespace
