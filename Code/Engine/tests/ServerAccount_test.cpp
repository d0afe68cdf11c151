// The stored form of the server accounts' passwords, and reading an account from the container key.
#include "ServerAccount.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

// Expected forms come from a separate Blowfish (Python's cryptography package with the 5-byte key, its big-endian
// block halves swapped into the stored form's little-endian ones), so the cipher, the key schedule of a 5-byte key
// and the byte order are all checked.
TEST(ServerPassword, StoredFormMatchesTheCipherAndPadding) {
  struct Case {
    ServerKind kind;
    std::u16string password;
    const char* stored;
  } cases[] = {
      {ServerKind::Sql, u"", "61682a746f82bc69"},                                 // one block of zeros
      {ServerKind::Sql, u"abc", "044da9930d0e70dc"},                              // 6 + 2 bytes, no padding
      {ServerKind::Sql, u"Secret", "d95524df29eba12e0b999d81df369542"},           // 14 bytes padded to 16
      {ServerKind::Oracle, u"Secret", "4c8f6b5a61feba9155941dd6ea421052"},        // the other kind's key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.password));
    const std::vector<uint8_t> stored = ServerPasswordEncipher(c.kind, c.password);
    EXPECT_EQ(Hex(stored), c.stored);
    std::u16string back;
    ASSERT_TRUE(ServerPasswordDecipher(c.kind, stored, &back));
    EXPECT_EQ(back, c.password);
  }
}

TEST(ServerPassword, DecipherRoundTripsAnyTextAndRefusesBrokenLengths) {
  const std::u16string password = u"p\u00e4ss w\u00f6rd \u20ac 'quoted'; --";
  std::u16string back;
  ASSERT_TRUE(ServerPasswordDecipher(ServerKind::Oracle, ServerPasswordEncipher(ServerKind::Oracle, password), &back));
  EXPECT_EQ(back, password);
  std::vector<uint8_t> broken = ServerPasswordEncipher(ServerKind::Sql, password);
  broken.pop_back();
  EXPECT_FALSE(ServerPasswordDecipher(ServerKind::Sql, broken, &back));
}

class ServerAccountRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, container.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(key); }
  void SetBinary(const std::u16string& name, const std::vector<uint8_t>& data) {
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  void SetText(const std::u16string& name, const std::u16string& text) {
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }

  CvTempStateRoot root;
  const std::u16string container = u"SOFTWARE\\Test\\Installed DataStores";
  HKEY key = nullptr;
};

TEST_F(ServerAccountRegistry, ReadsNameAndDeciphersPasswordPerServerAndKind) {
  SetText(u"MSSQL_db1_AccountName", u"vault");
  SetBinary(u"MSSQL_db1_Password", ServerPasswordEncipher(ServerKind::Sql, u"s3cret"));
  DWORD on = 1;
  ASSERT_EQ(RegSetValueExW(key, u"MSSQL_db2_WindowsAuthenticationMode", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&on), sizeof(on)),
            ERROR_SUCCESS);
  struct Case {
    ServerKind kind;
    const char16_t* server;
    const char16_t* name;
    const char16_t* password;
    bool windows;
  } cases[] = {
      {ServerKind::Sql, u"db1", u"vault", u"s3cret", false},
      {ServerKind::Sql, u"db2", u"sa", u"", true},          // defaults, with the system's authentication
      {ServerKind::Oracle, u"db1", u"CORVANA", u"", false},  // the other kind's values are its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.server));
    ServerAccount account;
    ASSERT_EQ(ServerAccountRead(container, c.kind, c.server, &account), S_OK);
    EXPECT_EQ(account.name, c.name);
    EXPECT_EQ(account.password, c.password);
    EXPECT_EQ(account.windowsAuthentication, c.windows);
  }
}

TEST_F(ServerAccountRegistry, BrokenPasswordValueIsRefusedWithoutShowingIt) {
  std::vector<uint8_t> stored = ServerPasswordEncipher(ServerKind::Sql, u"topsecret");
  stored.resize(stored.size() - 3);
  SetBinary(u"MSSQL_db1_Password", stored);
  ServerAccount account;
  EXPECT_EQ(ServerAccountRead(container, ServerKind::Sql, u"db1", &account), KSCI_E_CANNOT_READ_REGISTRY);
  EXPECT_TRUE(account.password.empty());
  // A server name that makes the value names longer than the registry's limit.
  EXPECT_EQ(ServerAccountRead(container, ServerKind::Sql, std::u16string(250, u'x'), &account),
            KSCI_E_CANNOT_READ_REGISTRY);
}

}  // namespace
