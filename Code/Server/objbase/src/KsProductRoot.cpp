#include "KsProductRoot.h"

#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr char16_t kDefaultProduct[] = u"Kestrane Crewline";
constexpr char16_t kDefaultRoot[] = u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion";
constexpr char16_t kCompanyKey[] = u"Software\\Pellam";
constexpr char16_t kEnterpriseValue[] = u"EnterpriseServerAddress";

OLECHAR g_root[kKsProductRootChars] = {};
std::atomic<bool> g_rootStored{false};  // read or set once; until then the first use reads it
std::once_flag g_firstUse;

size_t TextLength(const OLECHAR* text) { return std::char_traits<char16_t>::length(text); }

bool StoreRoot(const std::u16string& text) {
  if (text.size() >= kKsProductRootChars) return false;
  std::memcpy(g_root, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  g_rootStored = true;
  return true;
}

std::u16string ComputeRoot() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCompanyKey, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  const std::u16string product = KsProductPartOf(key);
  if (key) RegCloseKey(key);
  return std::u16string(kCompanyKey) + u"\\" + product + u"\\CurrentVersion";
}

std::u16string KeyPath(const OLECHAR* subkey) {
  std::u16string path = KsGetProductRoot();
  if (subkey) path += subkey;
  return path;
}

HRESULT ReadProtected(HKEY key, const OLECHAR* name, DWORD size, BSTR* out) {
  std::string blob(size, '\0');
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(blob.data()), &size) !=
      ERROR_SUCCESS) {
    *out = SysAllocString(u"");
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  DATA_BLOB in{size, reinterpret_cast<BYTE*>(blob.data())};
  DATA_BLOB clear{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &clear)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // The clear bytes are a wide text with its terminator; never read past the blob.
  UINT chars = clear.cbData / sizeof(OLECHAR);
  const OLECHAR* text = reinterpret_cast<const OLECHAR*>(clear.pbData);
  UINT length = 0;
  while (length < chars && text[length] != 0) ++length;
  *out = SysAllocStringLen(text, length);
  KsZeroMemory(clear.pbData, clear.cbData);
  LocalFree(clear.pbData);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Loading the library touches no registry (a program that only links it, or a test run that selects no test,
// must leave the state root alone): the root is read at the first use, unless it was read or set before.
const OLECHAR* KsGetProductRoot() {
  std::call_once(g_firstUse, [] {
    if (!g_rootStored) KsReadProductRoot();
  });
  return g_root;
}

std::u16string KsProductPartOf(HKEY maker) {
  if (!maker) return kDefaultProduct;
  OLECHAR product[129] = {};  // at most 256 bytes of value; a longer one leaves the default
  DWORD type = 0;
  DWORD size = 256;
  if (RegQueryValueExW(maker, u"Active Product", nullptr, &type, reinterpret_cast<BYTE*>(product), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return kDefaultProduct;
  }
  // An empty text would make a root without a product; a stored terminator ends the text.
  const std::u16string text = std::u16string(product, size / sizeof(OLECHAR)).c_str();
  return text.empty() ? std::u16string(kDefaultProduct) : text;
}

const OLECHAR* KsReadProductRoot() {
  if (!StoreRoot(ComputeRoot())) StoreRoot(kDefaultRoot);
  return g_root;
}

HRESULT KsSetProductRoot(const OLECHAR* text) {
  if (!text) return E_INVALIDARG;
  return StoreRoot(text) ? S_OK : E_INVALIDARG;
}

HRESULT KsAppendProductRoot(const OLECHAR* text) {
  if (!text) return E_INVALIDARG;
  return StoreRoot(std::u16string(KsGetProductRoot()) + text) ? S_OK : E_INVALIDARG;
}

HRESULT KsOpenProductKey(const OLECHAR* subkey, HKEY* key) { return KsOpenProductKeyEx(subkey, KEY_READ, key); }

HRESULT KsCreateProductKey(const OLECHAR* subkey, DWORD access, HKEY* key) {
  if (!key) return E_INVALIDARG;
  *key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(subkey).c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
  return KsHResultFromWin32(status);
}

HRESULT KsRegQueryDword(HKEY key, const OLECHAR* name, DWORD* value) {
  if (!value) return E_INVALIDARG;
  DWORD data = 0;
  DWORD size = sizeof(data);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      size != sizeof(data)) {
    data = 0;
  }
  *value = data;
  return S_OK;
}

HRESULT KsRegSetDword(HKEY key, const OLECHAR* name, DWORD value) {
  return KsHResultFromWin32(
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

HRESULT KsRegQueryString(HKEY key, const OLECHAR* name, const OLECHAR* defaultText, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::u16string data(size / sizeof(OLECHAR) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      *out = SysAllocString(data.c_str());  // a stored terminator ends the text
      return *out ? S_OK : E_OUTOFMEMORY;
    }
  }
  if (!defaultText) return S_OK;
  *out = SysAllocString(defaultText);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsRegSetString(HKEY key, const OLECHAR* name, BSTR text) {
  const OLECHAR* data = text ? text : u"";
  DWORD bytes = static_cast<DWORD>((TextLength(data) + 1) * sizeof(OLECHAR));
  return KsHResultFromWin32(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), bytes));
}

HRESULT KsRegQueryEnterpriseServerAddress(HKEY key, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, kEnterpriseValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    *out = SysAllocString(u"");
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  if (type == REG_BINARY) return ReadProtected(key, kEnterpriseValue, size, out);
  if (type != REG_SZ) return E_UNEXPECTED;
  HRESULT hr = KsRegQueryString(key, kEnterpriseValue, u"", out);
  // A clear value left by an older version is rewritten protected when the key allows it.
  if (SUCCEEDED(hr)) {
    HKEY writable = nullptr;
    if (RegOpenKeyExW(key, nullptr, 0, KEY_ALL_ACCESS, &writable) == ERROR_SUCCESS) {
      KsRegSetEnterpriseServerAddress(writable, *out, TRUE);
      RegCloseKey(writable);
    }
  }
  return hr;
}

HRESULT KsRegSetEnterpriseServerAddress(HKEY key, BSTR text, BOOL /*protect: always on*/) {
  return KsRegSetProtectedString(key, kEnterpriseValue, text);
}

HRESULT KsRegSetProtectedString(HKEY key, const OLECHAR* name, BSTR text) {
  const OLECHAR* data = text ? text : u"";
  DATA_BLOB in{static_cast<DWORD>((TextLength(data) + 1) * sizeof(OLECHAR)),
               reinterpret_cast<BYTE*>(const_cast<OLECHAR*>(data))};
  DATA_BLOB sealed{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &sealed)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  LSTATUS status = RegSetValueExW(key, name, 0, REG_BINARY, sealed.pbData, sealed.cbData);
  KsZeroMemory(sealed.pbData, sealed.cbData);
  LocalFree(sealed.pbData);
  return KsHResultFromWin32(status);
}

HRESULT KsHResultFromWin32(LONG code) {
  if (code <= 0) return static_cast<HRESULT>(code);
  return static_cast<HRESULT>((static_cast<ULONG>(code) & 0xFFFF) | 0x80070000u);
}

void* KsZeroMemory(void* buffer, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
  return buffer;
}

// ---- The vault server's registry access (shared with the object layer's root)

HRESULT KsOpenProductKeyEx(const OLECHAR* subkey, DWORD access, HKEY* key) {
  if (!key) return E_INVALIDARG;
  *key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(subkey).c_str(), 0, access, key);
  return KsHResultFromWin32(status);
}

HRESULT KsOpenInstalledDataStoresKey(DWORD access, HKEY* key) {
  if (!key) return E_INVALIDARG;
  *key = nullptr;
  HKEY root = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(nullptr).c_str(), 0, access, &root);
  if (status != ERROR_SUCCESS) return KsHResultFromWin32(status);
  status = RegOpenKeyExW(root, u"Installed DataStores", 0, access, key);
  RegCloseKey(root);
  return KsHResultFromWin32(status);
}

HRESULT KsRegQueryDwordOr(HKEY key, const OLECHAR* name, DWORD defaultValue, DWORD* value) {
  if (!value) return E_INVALIDARG;
  DWORD data = 0;
  DWORD size = sizeof(data);
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  *value = status == ERROR_SUCCESS && size == sizeof(data) ? data : defaultValue;
  return S_OK;
}

HRESULT KsRegQueryProtectedString(HKEY key, const OLECHAR* name, const OLECHAR* defaultText, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return KsRegQueryString(key, name, defaultText, out);
  }
  if (type == REG_BINARY) return ReadProtected(key, name, size, out);
  if (type != REG_SZ) return E_UNEXPECTED;
  return KsRegQueryString(key, name, defaultText, out);
}
