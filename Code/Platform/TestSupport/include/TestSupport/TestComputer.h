// What tests that play a second computer on this machine write into its state root: machine settings in its
// registry and password hashes for its account file. Header only; its users link the registry and OpenSSL.
#pragma once

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

// Sets the REG_SZ value name under HKLM\subKey (created when missing) of the current state root.
inline bool CvSetMachineString(const std::u16string& subKey, const char16_t* name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::u16string text = Utf8ToWide(value);
  const bool set = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// An account-file password hash (PBKDF2-HMAC-SHA-256, as the security area's account file keeps them).
inline std::string CvTestPasswordHash(const std::string& password, int iterations = 1000) {
  unsigned char salt[16], hash[32];
  RAND_bytes(salt, sizeof salt);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, iterations, EVP_sha256(),
                    sizeof hash, hash);
  auto hex = [](const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
    return out;
  };
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + hex(salt, sizeof salt) + "$" + hex(hash, sizeof hash);
}
