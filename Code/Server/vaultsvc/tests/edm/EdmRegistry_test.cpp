// Registry access below the product root: keys opened with an access, numbers with a default, and texts kept clear
// or protected with the machine's data protection.
#include "KsProductRoot.h"
#include "edm/KsRegKey.h"
#include "KsTestHelpers.h"

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>
#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EdmRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsReadProductRoot();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(KsGetProductRoot()) + u"\\Server").c_str(),
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  void TearDown() override { RegCloseKey(key_); }
  void SetBytes(const char16_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size));
  }
  std::vector<BYTE> Protect(const std::u16string& text) {
    DATA_BLOB in{static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)),
                 reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str()))};
    DATA_BLOB sealed{};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &sealed));
    std::vector<BYTE> bytes(sealed.pbData, sealed.pbData + sealed.cbData);
    LocalFree(sealed.pbData);
    return bytes;
  }
  CvTempStateRoot root_;
  HKEY key_ = nullptr;
};

TEST_F(EdmRegistryTest, ProtectedTextsAreReadClearOrDecrypted) {
  const std::u16string clear = u"server=db1;password=secret";
  SetBytes(u"Clear", REG_SZ, clear.c_str(), static_cast<DWORD>((clear.size() + 1) * 2));
  const std::vector<BYTE> sealed = Protect(clear);
  SetBytes(u"Sealed", REG_BINARY, sealed.data(), static_cast<DWORD>(sealed.size()));
  const BYTE foreign[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  SetBytes(u"Foreign", REG_BINARY, foreign, sizeof(foreign));
  const DWORD number = 7;
  SetBytes(u"Number", REG_DWORD, &number, sizeof(number));
  struct Case {
    const char16_t* name;
    bool succeeds;
    std::u16string text;
  };
  const Case cases[] = {{u"Clear", true, clear},
                        {u"Sealed", true, clear},
                        {u"Missing", true, u"fallback"},
                        {u"Foreign", false, u""},
                        {u"Number", false, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    BStr text;
    HRESULT hr = KsRegQueryProtectedString(key_, c.name, u"fallback", &text);
    EXPECT_EQ(c.succeeds, SUCCEEDED(hr)) << std::hex << hr;
    if (c.succeeds) {
      EXPECT_EQ(c.text, std::u16string(text.Get()));
    } else {
      EXPECT_EQ(nullptr, text.Get());
    }
  }
  BStr text;
  EXPECT_EQ(E_UNEXPECTED, KsRegQueryProtectedString(key_, u"Number", nullptr, &text));
}

TEST_F(EdmRegistryTest, NumbersFallBackToTheirDefault) {
  const DWORD number = 0;
  SetBytes(u"Zero", REG_DWORD, &number, sizeof(number));
  const WORD shortNumber = 9;
  SetBytes(u"Short", REG_BINARY, &shortNumber, sizeof(shortNumber));
  struct Case {
    const char16_t* name;
    DWORD expected;
  };
  const Case cases[] = {{u"Zero", 0}, {u"Missing", 42}, {u"Short", 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    DWORD value = 1;
    EXPECT_EQ(S_OK, KsRegQueryDwordOr(key_, c.name, 42, &value));
    EXPECT_EQ(c.expected, value);
  }
}

TEST_F(EdmRegistryTest, KeysBelowTheRoot) {
  HKEY key = nullptr;
  EXPECT_EQ(S_OK, KsOpenProductKeyEx(u"\\Server", KEY_ALL_ACCESS, &key));
  ASSERT_NE(nullptr, key);
  RegCloseKey(key);
  // A subkey without its leading backslash extends the root's last name instead.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsOpenProductKeyEx(u"Server", KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsOpenInstalledDataStoresKey(KEY_READ, &key));
  KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main", u"X", 1);
  EXPECT_EQ(S_OK, KsOpenInstalledDataStoresKey(KEY_READ, &key));
  HKEY store = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, u"Main", 0, KEY_READ, &store));
  RegCloseKey(store);
  RegCloseKey(key);
}

TEST_F(EdmRegistryTest, KeyHoldersOpenTheRootAndTheInstalledDataStores) {
  KsRegKey key;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, KsRegKeyOpenInstalledDataStores(key, KEY_READ));
  EXPECT_EQ(nullptr, key.Get());
  KsTestWriteDword(HKEY_LOCAL_MACHINE, std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\Main", u"X", 1);

  struct Case {
    const char* what;
    LONG (*open)(KsRegKey&, REGSAM);
    const char16_t* below;  // a key that is found below the opened one
  };
  const Case cases[] = {{"product root", &KsRegKeyOpenProductRoot, u"Server"},
                        {"installed data stores", &KsRegKeyOpenInstalledDataStores, u"Main"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ERROR_SUCCESS, c.open(key, KEY_READ | KEY_WOW64_64KEY));
    EXPECT_EQ(KEY_WOW64_64KEY, key.View());
    HKEY below = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key.Get(), c.below, 0, KEY_READ, &below));
    RegCloseKey(below);
  }
  // A failed open keeps the key held; Close lets it go.
  const HKEY held = key.Get();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.Open(HKEY_LOCAL_MACHINE, u"Software\\NoSuchVendor", KEY_READ));
  EXPECT_EQ(held, key.Get());
  EXPECT_EQ(ERROR_SUCCESS, key.Close());
  EXPECT_EQ(nullptr, key.Get());
  EXPECT_EQ(0u, key.View());
}

}  // namespace
