// The stored form of the server accounts' passwords, and reading an account from the container key.
#include "ServerAccount.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServerPassword.h>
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

// The library's exports, as the object layer's parameter classes call them: the same stored form, sizes asked
// first, and a buffer too small never written past.
TEST(ServerPassword, ExportsAnswerTheStoredFormAndAskForRoom) {
  uint32_t size = 0;
  EXPECT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", nullptr, &size),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(size, 16u);
  std::vector<uint8_t> stored(size + 1, 0xEE);
  size = 8;
  EXPECT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", stored.data(), &size),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(stored[0], 0xEE);
  size = static_cast<uint32_t>(stored.size());
  ASSERT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", stored.data(), &size), S_OK);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(stored[16], 0xEE);
  stored.resize(16);
  EXPECT_EQ(stored, ServerPasswordEncipher(ServerKind::Oracle, u"Secret"));

  uint32_t chars = 0;
  EXPECT_EQ(EngineServerPasswordDecipher(kEngineServerKindOracle, stored.data(), 16, nullptr, &chars),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(chars, 7u);
  std::u16string text(chars, u'?');
  ASSERT_EQ(EngineServerPasswordDecipher(kEngineServerKindOracle, stored.data(), 16, text.data(), &chars), S_OK);
  EXPECT_EQ(text, std::u16string(u"Secret", 7));  // with its terminator

  struct Case {
    const char* what;
    HRESULT answer, expected;
  } cases[] = {
      {"unknown kind", EngineServerPasswordEncipher(7, u"x", nullptr, &size), E_INVALIDARG},
      {"no size", EngineServerPasswordEncipher(kEngineServerKindSql, u"x", nullptr, nullptr), E_POINTER},
      {"no password", EngineServerPasswordEncipher(kEngineServerKindSql, nullptr, nullptr, &size), E_POINTER},
      {"stored form cut short",
       EngineServerPasswordDecipher(kEngineServerKindSql, stored.data(), 12, nullptr, &chars), E_INVALIDARG},
      {"no count", EngineServerPasswordDecipher(kEngineServerKindSql, stored.data(), 16, nullptr, nullptr), E_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answer, c.expected);
  }
}
