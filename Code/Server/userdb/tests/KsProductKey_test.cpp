// The user database's password under "\Server\UserDatabase": kept protected by the server's settings, read in the
// clear form older versions left as well, and a blob that cannot be unprotected is a failure, not a password.
#include "KsProductKey.h"
#include "UserDbTestSupport.h"

#include <Base/LocalMemory.h>
#include <Security/DataProtection.h>

namespace {

std::vector<BYTE> Protected(const std::u16string& text) {
  DATA_BLOB in{static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)),
               reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str()))};
  DATA_BLOB out{};
  EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  std::vector<BYTE> blob(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return blob;
}

TEST_F(UserDbTest, TheSecretIsReadProtectedOrInTheClear) {
  std::vector<BYTE> damaged = Protected(u"pw");
  damaged.back() ^= 0x5A;
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;  // empty: no value
    bool failed;
    std::optional<std::u16string> expected;
  };
  const std::u16string clear = u"older";
  const Case cases[] = {
      {"protected", REG_BINARY, Protected(u"s3cret"), false, u"s3cret"},
      {"clear, as older versions left it", REG_SZ,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(clear.c_str()),
                         reinterpret_cast<const BYTE*>(clear.c_str() + clear.size() + 1)),
       false, u"older"},
      {"damaged blob", REG_BINARY, damaged, true, std::nullopt},
      {"missing", REG_BINARY, {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY key = CreateKey(u"\\Server\\UserDatabase");
    RegDeleteValueW(key, u"Password");
    if (!c.data.empty()) {
      ASSERT_EQ(ERROR_SUCCESS,
                RegSetValueExW(key, u"Password", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
    }
    HRESULT hr = S_OK;
    const std::optional<std::u16string> read = KsReadSecret(key, u"Password", &hr);
    RegCloseKey(key);
    EXPECT_EQ(c.failed, FAILED(hr));
    EXPECT_EQ(c.expected, read);
  }
}

}  // namespace
