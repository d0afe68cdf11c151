// The registry of a server computer: the product key by "Active Product" (the server's own default without one, so
// that the tools write where the server reads), keys below it, trees deleted, and the registry of another computer
// through its login.
#include <KsTools/KsToolsUtilities.h>

#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Whether HKEY_LOCAL_MACHINE (or root) has the key path.
bool Exists(const std::u16string& path, HKEY root = HKEY_LOCAL_MACHINE) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void SetActiveProduct(DWORD type, const void* data, DWORD size) {
  HKEY maker = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Pellam", &maker));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(maker, u"Active Product", 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(maker);
}

TEST(RegistryUtilitiesTest, TheProductKeyFollowsAUsableActiveProductElseTheServersDefault) {
  const DWORD number = 7;
  struct Case {
    const char* name;
    DWORD type;           // REG_NONE: no value
    const void* data;
    DWORD size;
    std::u16string product;
  } cases[] = {
      {"no value", REG_NONE, nullptr, 0, u"Kestrane Crewline"},
      {"a product named", REG_SZ, u"Corvana", 16, u"Corvana"},
      {"an empty text, shorter than 3 bytes", REG_SZ, u"", 2, u"Kestrane Crewline"},
      {"another type", REG_DWORD, &number, 4, u"Kestrane Crewline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CvTempStateRoot root;
    if (c.type != REG_NONE) { ASSERT_NO_FATAL_FAILURE(SetActiveProduct(c.type, c.data, c.size)); }
    const std::u16string expected = u"SOFTWARE\\Pellam\\" + c.product + u"\\CurrentVersion\\Quarrystore";
    HKEY key = nullptr;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsToolsOpenProductKey(u"", TRUE, u"Quarrystore", &key));
    EXPECT_EQ(nullptr, key);
    ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"Quarrystore", &key));
    RegCloseKey(key);
    EXPECT_TRUE(Exists(expected));
    ASSERT_EQ(S_OK, KsToolsOpenProductKeyUnderRoot(HKEY_CURRENT_USER, FALSE, u"\\Settings", &key));
    RegCloseKey(key);
    EXPECT_TRUE(Exists(u"SOFTWARE\\Pellam\\" + c.product + u"\\CurrentVersion\\Settings", HKEY_CURRENT_USER));
  }
}

TEST(RegistryUtilitiesTest, KeysAreOpenedWithTheirFurtherKeyAndTreesDeletedWhole) {
  CvTempStateRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenRegistryKeyOnComputer(nullptr, FALSE, u"SOFTWARE\\Tree", u"A\\B", &key));
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Leaf", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, KsToolsOpenRegistryKeyOnComputer(u"", FALSE, u"SOFTWARE\\Tree", u"C", &key));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, KsToolsOpenRegistryKeyOnComputer(nullptr, TRUE, u"SOFTWARE\\Tree", nullptr, &key));
  EXPECT_EQ(ERROR_ACCESS_DENIED,  // opened read-only
            RegSetValueExW(key, u"Top", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  RegCloseKey(key);

  HKEY software = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_ALL_ACCESS, &software));
  EXPECT_EQ(S_OK, KsDeleteRegistryKey(software, u"Tree"));
  EXPECT_FALSE(Exists(u"SOFTWARE\\Tree"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsDeleteRegistryKey(software, u"Tree"));
  RegCloseKey(software);
}

TEST(RegistryUtilitiesTest, AnotherComputersProductKeyIsReachedByAnAdministratorsStoredCredentials) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot root;
  kstools_test::OtherComputer other(root.path(), "wonder land");
  ASSERT_TRUE(other.ok()) << other.Log();
  HKEY key = nullptr;
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"alice", u"wonder land"));
  EXPECT_EQ(E_ACCESSDENIED, KsToolsOpenProductKey(u"VaultB", FALSE, u"Quarrystore", &key));
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"dave", u"wonder land"));
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(u"VaultB", FALSE, u"Quarrystore", &key));
  const DWORD engine = 5;
  EXPECT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key, u"DefaultEngine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&engine), 4));
  RegCloseKey(key);
  // Written there, not here.
  EXPECT_FALSE(Exists(u"SOFTWARE\\Pellam\\Kestrane Crewline\\CurrentVersion\\Quarrystore"));
  ASSERT_EQ(S_OK, KsToolsOpenRegistryKeyOnComputer(u"VaultB", TRUE, u"SOFTWARE\\Pellam",
                                                   u"Kestrane Crewline\\CurrentVersion\\Quarrystore", &key));
  DWORD read = 0, size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DefaultEngine", nullptr, nullptr, reinterpret_cast<BYTE*>(&read),
                                            &size));
  EXPECT_EQ(5u, read);
  RegCloseKey(key);
}

}  // namespace
