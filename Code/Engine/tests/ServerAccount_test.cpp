// The stored form of the server accounts' passwords (protected with the machine's data protection, the old
// enciphered form only read and then replaced), and reading an account from the container key.
#include "LegacyPasswordCipher.h"
#include "ServerAccount.h"
#include "ServerPasswordProtection.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServerPassword.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The keys older versions enciphered with; the engine reads them from a setting, the tests know them.
const char16_t kSqlKey[] = u"ZIPRO";
const char16_t kOracleKey[] = u"VELTQ";

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& part) {
  return !part.empty() && std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The password's text as UTF-16LE bytes and as UTF-8: neither may stand in a stored form.
bool HoldsClearText(const std::vector<uint8_t>& stored, const std::u16string& password) {
  std::string wide;
  for (char16_t c : password) wide += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return Contains(stored, wide) || Contains(stored, WideToUtf8(password));
}

std::u16string ErrorText() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BStr text;
  info->GetDescription(&text);
  return text.Get() ? std::u16string(text.Get()) : std::u16string();
}

// Old stored forms come from a separate Blowfish (Python's cryptography package with the 5-byte key, its big-endian
// block halves swapped into the stored form's little-endian ones), so the cipher, the key schedule of a 5-byte key
// and the byte order are all checked.
struct OldForm {
  const char16_t* key;
  std::u16string password;
  const char* stored;
};
const OldForm kOldForms[] = {
    {kSqlKey, u"", "61682a746f82bc69"},                             // one block of zeros
    {kSqlKey, u"abc", "044da9930d0e70dc"},                          // 6 + 2 bytes, no padding
    {kSqlKey, u"Secret", "d95524df29eba12e0b999d81df369542"},       // 14 bytes padded to 16
    {kOracleKey, u"Secret", "4c8f6b5a61feba9155941dd6ea421052"},    // the other kind's key
};

TEST(ServerPassword, OldFormIsDecipheredWithItsKeyAndRefusesBrokenLengths) {
  for (const OldForm& c : kOldForms) {
    SCOPED_TRACE(WideToUtf8(c.password));
    std::u16string back;
    ASSERT_TRUE(LegacyPasswordDecipher(WideToUtf8(c.key), FromHex(c.stored), &back));
    EXPECT_EQ(back, c.password);
  }
  std::vector<uint8_t> broken = FromHex(kOldForms[2].stored);
  broken.pop_back();
  std::u16string back;
  EXPECT_FALSE(LegacyPasswordDecipher("ZIPRO", broken, &back));
  EXPECT_FALSE(LegacyPasswordDecipher("", FromHex(kOldForms[2].stored), &back));
  const std::string longKey(kLegacyPasswordKeyMax + 1, 'k');
  EXPECT_FALSE(LegacyPasswordDecipher(longKey, FromHex(kOldForms[2].stored), &back));
}

// What the object layer writes (the library's export) and the engine reads back: no clear text, nothing the fixed
// keys open, a new protection each time.
TEST(ServerPassword, WrittenFormHoldsNoClearTextAndIsNotTheOldCipher) {
  CvTempStateRoot root;
  for (const std::u16string password : {u"", u"abc", u"Secret", u"p\u00e4ss w\u00f6rd \u20ac 'quoted'; --"}) {
    SCOPED_TRACE(WideToUtf8(password));
    uint32_t size = 0;
    ASSERT_EQ(EngineServerPasswordEncipher(kEngineServerKindSql, password.c_str(), nullptr, &size),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    std::vector<uint8_t> stored(size);
    ASSERT_EQ(EngineServerPasswordEncipher(kEngineServerKindSql, password.c_str(), stored.data(), &size), S_OK);
    EXPECT_TRUE(IsProtectedPasswordForm(stored));
    EXPECT_FALSE(HoldsClearText(stored, password));
    for (const char16_t* key : {kSqlKey, kOracleKey}) {
      std::u16string deciphered;
      // Every whole-block prefix too, in case a reader took the form for the old one.
      for (size_t blocks = 1; blocks * 8 <= stored.size(); ++blocks) {
        const std::vector<uint8_t> part(stored.begin(), stored.begin() + blocks * 8);
        ASSERT_TRUE(LegacyPasswordDecipher(WideToUtf8(key), part, &deciphered));
        EXPECT_TRUE(password.empty() || deciphered != password);
      }
      EXPECT_FALSE(LegacyPasswordDecipher(WideToUtf8(key), stored, &deciphered));
    }
    std::vector<uint8_t> again;
    ASSERT_EQ(ServerPasswordProtect(password, &again), S_OK);
    EXPECT_NE(again, stored);
    std::u16string back;
    ASSERT_EQ(ServerPasswordUnprotect(stored, &back), S_OK);
    EXPECT_EQ(back, password);
  }
}

// The machine's protection key belongs to root and no one else reads it: another account that reads the stored
// form (the hive is readable by every local account) cannot unprotect it.
TEST(ServerPassword, AnotherAccountCannotUnprotect) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user ID needs root";
  CvTempStateRoot root;
  std::vector<uint8_t> stored;
  ASSERT_EQ(ServerPasswordProtect(u"only-root-reads-this", &stored), S_OK);
  // Folders open to every account, so that only the key file's own permissions stand in the way.
  for (const char* folder : {"", "/keys"}) ASSERT_EQ(0, chmod((root.path() + folder).c_str(), 0755));
  constexpr uid_t kOther = 65534;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(125);
    std::u16string back;
    const HRESULT hr = ServerPasswordUnprotect(stored, &back);
    _exit(SUCCEEDED(hr) ? 1 : !back.empty() ? 2 : hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  std::u16string back;
  ASSERT_EQ(ServerPasswordUnprotect(stored, &back), S_OK);  // the owner still can
  EXPECT_EQ(back, u"only-root-reads-this");
}

class ServerAccountRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, container.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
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
  std::vector<uint8_t> Binary(const std::u16string& name) {
    std::vector<uint8_t> data(4096);
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    EXPECT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    data.resize(size);
    return data;
  }
  std::vector<uint8_t> Protected(const std::u16string& password) {
    std::vector<uint8_t> stored;
    EXPECT_EQ(ServerPasswordProtect(password, &stored), S_OK);
    return stored;
  }

  CvTempStateRoot root;
  const std::u16string container = u"SOFTWARE\\Test\\Installed DataStores";
  HKEY key = nullptr;
};

TEST_F(ServerAccountRegistry, ReadsNameAndPasswordPerServerAndKind) {
  SetText(u"MSSQL_db1_AccountName", u"vault");
  SetBinary(u"MSSQL_db1_Password", Protected(u"s3cret"));
  SetBinary(u"ORA_db3_Password", {});  // an empty value: the empty password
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
      {ServerKind::Oracle, u"db3", u"CORVANA", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.server));
    ServerAccount account;
    ASSERT_EQ(ServerAccountRead(container, c.kind, c.server, &account), S_OK) << WideToUtf8(ErrorText());
    EXPECT_EQ(account.name, c.name);
    EXPECT_EQ(account.password, c.password);
    EXPECT_EQ(account.windowsAuthentication, c.windows);
  }
}

// A value older versions wrote is read with its kind's key from the setting, and at once replaced by the protected
// form of the same password; later reads find that form.
TEST_F(ServerAccountRegistry, OldFormIsReadThenRewrittenProtected) {
  SetText(u"MSSQL_LegacyPasswordKey", kSqlKey);
  SetText(u"ORA_LegacyPasswordKey", kOracleKey);
  const struct Case {
    ServerKind kind;
    const char16_t* value;
    const OldForm& old;
  } cases[] = {
      {ServerKind::Sql, u"MSSQL_db1_Password", kOldForms[2]},
      {ServerKind::Sql, u"MSSQL_db2_Password", kOldForms[0]},
      {ServerKind::Oracle, u"ORA_db1_Password", kOldForms[3]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.value));
    SetBinary(c.value, FromHex(c.old.stored));
    const std::u16string server = c.kind == ServerKind::Sql ? std::u16string(c.value).substr(6, 3) : u"db1";
    for (int read = 0; read < 2; ++read) {
      ServerAccount account;
      ASSERT_EQ(ServerAccountRead(container, c.kind, server, &account), S_OK) << WideToUtf8(ErrorText());
      EXPECT_EQ(account.password, c.old.password);
      const std::vector<uint8_t> stored = Binary(c.value);
      EXPECT_TRUE(IsProtectedPasswordForm(stored));
      EXPECT_FALSE(HoldsClearText(stored, c.old.password));
      std::u16string back;
      ASSERT_EQ(ServerPasswordUnprotect(stored, &back), S_OK);
      EXPECT_EQ(back, c.old.password);
    }
  }
}

// Every value that cannot give a password answers the documented error, names the value and never shows the
// password; the value is left as it was.
TEST_F(ServerAccountRegistry, DamagedValuesAreRefusedWithoutShowingThePassword) {
  const std::u16string password = u"topsecret";
  std::vector<uint8_t> flipped = Protected(password);
  flipped[flipped.size() / 2] ^= 0x01;
  std::vector<uint8_t> cut = Protected(password);
  cut.resize(cut.size() - 2);
  std::vector<uint8_t> oldCut = FromHex(kOldForms[2].stored);
  oldCut.resize(oldCut.size() - 2);
  const struct Case {
    const char* what;
    std::vector<uint8_t> stored;
    const char16_t* legacyKey;  // null: no setting
  } cases[] = {
      {"protected form with a changed byte", flipped, kSqlKey},
      {"protected form cut short", cut, kSqlKey},
      {"the marker alone", {kProtectedPasswordMarker}, kSqlKey},
      {"old form cut short", oldCut, kSqlKey},
      {"old form without the key's setting", FromHex(kOldForms[2].stored), nullptr},
      {"old form with a key too long", FromHex(kOldForms[2].stored),
       u"0123456789012345678901234567890123456789012345678901234567"},
      {"old form with a key beyond single bytes", FromHex(kOldForms[2].stored), u"ZIP\u20acO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteValueW(key, u"MSSQL_LegacyPasswordKey");
    if (c.legacyKey) SetText(u"MSSQL_LegacyPasswordKey", c.legacyKey);
    SetBinary(u"MSSQL_db1_Password", c.stored);
    ServerAccount account;
    EXPECT_EQ(ServerAccountRead(container, ServerKind::Sql, u"db1", &account), KSCI_E_CANNOT_READ_REGISTRY);
    EXPECT_TRUE(account.password.empty());
    const std::u16string text = ErrorText();
    EXPECT_NE(text.find(u"MSSQL_db1_Password"), std::u16string::npos) << WideToUtf8(text);
    EXPECT_EQ(text.find(password), std::u16string::npos) << WideToUtf8(text);
    EXPECT_EQ(text.find(u"Secret"), std::u16string::npos) << WideToUtf8(text);
    EXPECT_EQ(Binary(u"MSSQL_db1_Password"), c.stored);
  }
  SetText(u"MSSQL_db1_Password", password);  // not binary
  ServerAccount account;
  EXPECT_EQ(ServerAccountRead(container, ServerKind::Sql, u"db1", &account), KSCI_E_CANNOT_READ_REGISTRY);
  EXPECT_EQ(ErrorText().find(password), std::u16string::npos);
  // A server name that makes the value names longer than the registry's limit.
  EXPECT_EQ(ServerAccountRead(container, ServerKind::Sql, std::u16string(250, u'x'), &account),
            KSCI_E_CANNOT_READ_REGISTRY);
}

}  // namespace

// The library's exports, as the object layer's parameter classes call them: sizes asked first, a buffer too small
// never written past, and only the protected form read back.
TEST(ServerPassword, ExportsAnswerTheStoredFormAndAskForRoom) {
  CvTempStateRoot root;
  uint32_t size = 0;
  EXPECT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", nullptr, &size),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  const uint32_t needed = size;
  ASSERT_GT(needed, 14u);
  std::vector<uint8_t> stored(needed + 1, 0xEE);
  size = 8;
  EXPECT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", stored.data(), &size),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(stored[0], 0xEE);
  size = static_cast<uint32_t>(stored.size());
  ASSERT_EQ(EngineServerPasswordEncipher(kEngineServerKindOracle, u"Secret", stored.data(), &size), S_OK);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(stored[needed], 0xEE);
  stored.resize(needed);

  uint32_t chars = 0;
  EXPECT_EQ(EngineServerPasswordDecipher(kEngineServerKindOracle, stored.data(), needed, nullptr, &chars),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(chars, 7u);
  std::u16string text(chars, u'?');
  ASSERT_EQ(EngineServerPasswordDecipher(kEngineServerKindOracle, stored.data(), needed, text.data(), &chars), S_OK);
  EXPECT_EQ(text, std::u16string(u"Secret", 7));  // with its terminator

  const std::vector<uint8_t> old = FromHex(kOldForms[3].stored);
  struct Case {
    const char* what;
    HRESULT answer, expected;
  } cases[] = {
      {"unknown kind", EngineServerPasswordEncipher(7, u"x", nullptr, &size), E_INVALIDARG},
      {"no size", EngineServerPasswordEncipher(kEngineServerKindSql, u"x", nullptr, nullptr), E_POINTER},
      {"no password", EngineServerPasswordEncipher(kEngineServerKindSql, nullptr, nullptr, &size), E_POINTER},
      {"stored form cut short",
       EngineServerPasswordDecipher(kEngineServerKindSql, stored.data(), needed - 1, nullptr, &chars), E_INVALIDARG},
      {"stored form damaged",
       EngineServerPasswordDecipher(kEngineServerKindSql, stored.data(), needed - 2, nullptr, &chars), NTE_BAD_DATA},
      {"the old form", EngineServerPasswordDecipher(kEngineServerKindOracle, old.data(), 16, nullptr, &chars),
       E_INVALIDARG},
      {"no count", EngineServerPasswordDecipher(kEngineServerKindSql, stored.data(), needed, nullptr, nullptr),
       E_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answer, c.expected);
  }
}
