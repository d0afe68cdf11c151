#include "ServerPasswordProtection.h"

#include <Base/LocalMemory.h>
#include <Security/DataProtection.h>

#include <openssl/crypto.h>

bool IsProtectedPasswordForm(const std::vector<uint8_t>& stored) {
  return stored.size() % 2 == 1 && stored[0] == kProtectedPasswordMarker;
}

HRESULT ServerPasswordProtect(const std::u16string& password, std::vector<uint8_t>* stored) {
  stored->clear();
  std::vector<uint8_t> clear((password.size() + 1) * 2, 0);
  for (size_t i = 0; i < password.size(); ++i) {
    clear[2 * i] = static_cast<uint8_t>(password[i]);
    clear[2 * i + 1] = static_cast<uint8_t>(password[i] >> 8);
  }
  DATA_BLOB in{static_cast<DWORD>(clear.size()), clear.data()};
  DATA_BLOB sealed{};
  const BOOL ok = CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &sealed);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  OPENSSL_cleanse(clear.data(), clear.size());
  if (!ok) return HRESULT_FROM_WIN32(error);
  stored->reserve(sealed.cbData + 1);
  stored->push_back(kProtectedPasswordMarker);
  stored->insert(stored->end(), sealed.pbData, sealed.pbData + sealed.cbData);
  LocalFree(sealed.pbData);
  return S_OK;
}

HRESULT ServerPasswordUnprotect(const std::vector<uint8_t>& stored, std::u16string* password) {
  password->clear();
  if (!IsProtectedPasswordForm(stored)) return NTE_BAD_DATA;
  std::vector<uint8_t> blob(stored.begin() + 1, stored.end());
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB clear{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &clear)) {
    const DWORD error = GetLastError();
    return static_cast<HRESULT>(error) < 0 ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
  }
  for (size_t i = 0; i + 1 < clear.cbData; i += 2) {
    const char16_t c = static_cast<char16_t>(clear.pbData[i] | clear.pbData[i + 1] << 8);
    if (c == 0) break;
    password->push_back(c);
  }
  OPENSSL_cleanse(clear.pbData, clear.cbData);
  LocalFree(clear.pbData);
  return S_OK;
}
