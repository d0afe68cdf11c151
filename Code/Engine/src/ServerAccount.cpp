#include "ServerAccount.h"

#include "LegacyPasswordCipher.h"
#include "ServerPasswordProtection.h"

#include <Base/Export.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineServerPassword.h>
#include <Registry/Registry.h>

#include <openssl/crypto.h>

#include <cstring>

namespace {

constexpr size_t kMaxValueName = 255;

const char16_t* PrefixOf(ServerKind kind) { return kind == ServerKind::Sql ? u"MSSQL_" : u"ORA_"; }
const char16_t* DefaultAccount(ServerKind kind) { return kind == ServerKind::Sql ? u"sa" : u"CORVANA"; }

struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

HRESULT Unreadable(const std::u16string& keyPath, const std::u16string& value, const std::u16string& why = {}) {
  return CvSetErrorInfo(KSCI_E_CANNOT_READ_REGISTRY, u"Engine",
                        (u"Cannot read the value '" + value + u"' of registry key '" + keyPath + u"'" +
                         (why.empty() ? u"." : u": " + why))
                            .c_str());
}

// A value's type and bytes; false when it is missing or cannot be read.
bool ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::vector<uint8_t>* bytes) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes->assign(size, 0);
  if (RegQueryValueExW(key, name.c_str(), nullptr, type, bytes->data(), &size) != ERROR_SUCCESS) return false;
  bytes->resize(size);
  return true;
}

// The old form's key from "<prefix>LegacyPasswordKey": a text of single-byte characters; empty when missing or
// unusable.
std::string LegacyKey(HKEY key, ServerKind kind) {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  if (!ReadValue(key, std::u16string(PrefixOf(kind)) + u"LegacyPasswordKey", &type, &bytes) || type != REG_SZ)
    return {};
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    if (c > 0xFF) return {};
    text.push_back(static_cast<char>(c));
  }
  return text.size() <= kLegacyPasswordKeyMax ? text : std::string();
}

// Replaces an old-form value by the protected form of the password read from it, unless the process may not write
// the key or make the protected form, or the value has changed since it was read. Failures leave the value as it is.
void RewriteProtected(const std::u16string& containerKey, const std::u16string& name, const std::vector<uint8_t>& read,
                      const std::u16string& password) {
  Key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, containerKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key.h) !=
      ERROR_SUCCESS)
    return;
  std::vector<uint8_t> protectedForm;
  if (FAILED(ServerPasswordProtect(password, &protectedForm))) return;
  DWORD type = 0;
  std::vector<uint8_t> now;
  if (ReadValue(key.h, name, &type, &now) && type == REG_BINARY && now == read)
    RegSetValueExW(key.h, name.c_str(), 0, REG_BINARY, protectedForm.data(), static_cast<DWORD>(protectedForm.size()));
}

// The password of the value "<prefix><server>_Password" (present, REG_BINARY) in either form.
HRESULT ReadPassword(HKEY key, const std::u16string& containerKey, ServerKind kind, const std::u16string& name,
                     const std::vector<uint8_t>& stored, std::u16string* password) {
  if (stored.empty()) return S_OK;
  if (IsProtectedPasswordForm(stored)) {
    return SUCCEEDED(ServerPasswordUnprotect(stored, password))
               ? S_OK
               : Unreadable(containerKey, name, u"the password cannot be unprotected by this process.");
  }
  if (stored.size() % 8 != 0) return Unreadable(containerKey, name, u"it holds no stored password.");
  const std::string legacyKey = LegacyKey(key, kind);
  if (legacyKey.empty()) {
    return Unreadable(containerKey, name,
                      u"it is in the old form and the setting '" + std::u16string(PrefixOf(kind)) +
                          u"LegacyPasswordKey' that reads it is not set.");
  }
  LegacyPasswordDecipher(legacyKey, stored, password);
  RewriteProtected(containerKey, name, stored, *password);
  return S_OK;
}

}  // namespace

HRESULT ServerAccountRead(const std::u16string& containerKey, ServerKind kind, const std::u16string& server,
                          ServerAccount* out, ServerAccountPart part) {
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
  std::vector<uint8_t> stored;
  if (part == ServerAccountPart::All &&
      RegQueryValueExW(key.h, passwordValue.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    if (type != REG_BINARY || !ReadValue(key.h, passwordValue, &type, &stored) || type != REG_BINARY)
      return Unreadable(containerKey, passwordValue);
    const HRESULT hr = ReadPassword(key.h, containerKey, kind, passwordValue, stored, &out->password);
    OPENSSL_cleanse(stored.data(), stored.size());
    if (FAILED(hr)) return hr;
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

bool KnownKind(int32_t kind) { return kind == kEngineServerKindSql || kind == kEngineServerKindOracle; }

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
  if (!size || !password) return E_POINTER;
  if (!KnownKind(kind)) return E_INVALIDARG;
  std::vector<uint8_t> form;
  const HRESULT hr = ServerPasswordProtect(std::u16string(password), &form);
  return FAILED(hr) ? hr : Answer(form.data(), form.size(), stored, size);
}

extern "C" CV_EXPORT HRESULT EngineServerPasswordDecipher(int32_t kind, const uint8_t* stored, uint32_t size,
                                                          char16_t* password, uint32_t* chars) {
  if (!chars || (!stored && size)) return E_POINTER;
  if (!KnownKind(kind)) return E_INVALIDARG;
  const std::vector<uint8_t> form(stored, stored + size);
  if (!IsProtectedPasswordForm(form)) return E_INVALIDARG;
  std::u16string text;
  HRESULT hr = ServerPasswordUnprotect(form, &text);
  if (SUCCEEDED(hr)) hr = Answer(text.c_str(), text.size() + 1, password, chars);
  OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  return hr;
}
