#include "ServerAccount.h"

#include <Com/ErrorInfo.h>
#include <Base/Export.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServerPassword.h>
#include <Registry/Registry.h>

// The low-level Blowfish calls are what the stored form needs (ECB on single blocks with a 5-byte key); OpenSSL 3
// keeps them, marked as deprecated in favour of its providers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr size_t kMaxValueName = 255;

const char* KeyOf(ServerKind kind) { return kind == ServerKind::Sql ? "ZIPRO" : "VELTQ"; }
const char16_t* PrefixOf(ServerKind kind) { return kind == ServerKind::Sql ? u"MSSQL_" : u"ORA_"; }
const char16_t* DefaultAccount(ServerKind kind) { return kind == ServerKind::Sql ? u"sa" : u"CORVANA"; }

uint32_t ReadWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void WriteWord(uint32_t w, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

// Every 8-byte block in place; halves as little-endian words.
void CipherBlocks(ServerKind kind, std::vector<uint8_t>* buffer, int direction) {
  BF_KEY key;
  BF_set_key(&key, 5, reinterpret_cast<const unsigned char*>(KeyOf(kind)));
  for (size_t at = 0; at + 8 <= buffer->size(); at += 8) {
    uint8_t* block = buffer->data() + at;
    BF_LONG halves[2] = {ReadWord(block), ReadWord(block + 4)};
    if (direction == BF_ENCRYPT) BF_encrypt(halves, &key);
    else BF_decrypt(halves, &key);
    WriteWord(halves[0], block);
    WriteWord(halves[1], block + 4);
  }
  OPENSSL_cleanse(&key, sizeof(key));
}

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

HRESULT Unreadable(const std::u16string& keyPath, const std::u16string& value) {
  return CvSetErrorInfo(KSCI_E_CANNOT_READ_REGISTRY, u"Engine",
                        (u"Cannot read the value '" + value + u"' of registry key '" + keyPath + u"'.").c_str());
}

}  // namespace

std::vector<uint8_t> ServerPasswordEncipher(ServerKind kind, const std::u16string& password) {
  const size_t bytes = (password.size() + 1) * 2;
  std::vector<uint8_t> buffer((bytes + 7) / 8 * 8, 0);
  for (size_t i = 0; i < password.size(); ++i) {
    buffer[2 * i] = static_cast<uint8_t>(password[i]);
    buffer[2 * i + 1] = static_cast<uint8_t>(password[i] >> 8);
  }
  CipherBlocks(kind, &buffer, BF_ENCRYPT);
  return buffer;
}

bool ServerPasswordDecipher(ServerKind kind, const std::vector<uint8_t>& stored, std::u16string* password) {
  if (stored.size() % 8 != 0) return false;
  std::vector<uint8_t> buffer = stored;
  CipherBlocks(kind, &buffer, BF_DECRYPT);
  password->clear();
  for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(buffer[i] | buffer[i + 1] << 8);
    if (c == 0) break;
    password->push_back(c);
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return true;
}

HRESULT ServerAccountRead(const std::u16string& containerKey, ServerKind kind, const std::u16string& server,
                          ServerAccount* out) {
  if (!out) return E_POINTER;
  *out = ServerAccount{};
  const std::u16string base = PrefixOf(kind) + server;
  const std::u16string nameValue = base + u"_AccountName";
  const std::u16string passwordValue = base + u"_Password";
  const std::u16string windowsValue = base + u"_WindowsAuthenticationMode";
  if (windowsValue.size() > kMaxValueName) return Unreadable(containerKey, nameValue);
  out->name = DefaultAccount(kind);
  Key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, containerKey.c_str(), 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS)
    return S_OK;  // no container values yet: the defaults
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.h, nameValue.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key.h, nameValue.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS)
      out->name.assign(text.data());
  }
  if (RegQueryValueExW(key.h, passwordValue.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<uint8_t> stored(size);
    if (type != REG_BINARY || size % 8 != 0 ||
        RegQueryValueExW(key.h, passwordValue.c_str(), nullptr, &type, stored.data(), &size) != ERROR_SUCCESS ||
        !ServerPasswordDecipher(kind, stored, &out->password))
      return Unreadable(containerKey, passwordValue);
  }
  DWORD windows = 0;
  size = sizeof(windows);
  if (kind == ServerKind::Sql &&
      RegQueryValueExW(key.h, windowsValue.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&windows), &size) ==
          ERROR_SUCCESS)
    out->windowsAuthentication = windows != 0;
  return S_OK;
}

namespace {

bool KindOfExport(int32_t kind, ServerKind* out) {
  if (kind != kEngineServerKindSql && kind != kEngineServerKindOracle) return false;
  *out = kind == kEngineServerKindSql ? ServerKind::Sql : ServerKind::Oracle;
  return true;
}

// Copies the answer when it fits (*capacity on entry), else only tells its size.
template <typename T>
HRESULT Answer(const T* data, size_t count, T* buffer, uint32_t* capacity) {
  const uint32_t given = *capacity;
  *capacity = static_cast<uint32_t>(count);
  if (!buffer || given < count) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, data, count * sizeof(T));
  return S_OK;
}

}  // namespace

extern "C" CV_EXPORT HRESULT EngineServerPasswordEncipher(int32_t kind, const char16_t* password, uint8_t* stored,
                                                          uint32_t* size) {
  ServerKind which;
  if (!size || !password) return E_POINTER;
  if (!KindOfExport(kind, &which)) return E_INVALIDARG;
  std::vector<uint8_t> form = ServerPasswordEncipher(which, std::u16string(password));
  return Answer(form.data(), form.size(), stored, size);
}

extern "C" CV_EXPORT HRESULT EngineServerPasswordDecipher(int32_t kind, const uint8_t* stored, uint32_t size,
                                                          char16_t* password, uint32_t* chars) {
  ServerKind which;
  if (!chars || (!stored && size)) return E_POINTER;
  if (!KindOfExport(kind, &which)) return E_INVALIDARG;
  std::u16string text;
  if (!ServerPasswordDecipher(which, std::vector<uint8_t>(stored, stored + size), &text)) return E_INVALIDARG;
  HRESULT hr = Answer(text.c_str(), text.size() + 1, password, chars);
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  return hr;
}
