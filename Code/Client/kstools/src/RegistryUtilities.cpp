// The registry of a server computer and the product key on it.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <KsProductRoot.h>

#include <string>
#include <vector>

namespace {

constexpr char16_t kMakerKey[] = u"SOFTWARE\\Pellam";

HRESULT FromWin32(LONG code) { return code > 0 ? HRESULT_FROM_WIN32(static_cast<DWORD>(code)) : code; }

LONG OpenOrCreate(HKEY parent, LPCWSTR name, BOOL readOnly, HKEY* key) {
  return readOnly ? RegOpenKeyExW(parent, name, 0, KEY_READ, key) : RegCreateKeyW(parent, name, key);
}

// The product part this computer names (the one its vault server keeps its settings under).
std::u16string ThisComputersProductPart() {
  HKEY maker = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMakerKey, 0, KEY_READ, &maker) != ERROR_SUCCESS) maker = nullptr;
  std::u16string product = KsProductPartOf(maker);
  if (maker) RegCloseKey(maker);
  return product;
}

// "<product part>\CurrentVersion" and the subkey (given a leading backslash when it lacks one).
std::u16string ProductPath(const std::u16string& product, LPCWSTR subKey) {
  std::u16string path = product + u"\\CurrentVersion";
  if (subKey && *subKey) {
    if (subKey[0] != u'\\') path += u'\\';
    path += subKey;
  }
  return path;
}

}  // namespace

HRESULT KsToolsOpenRegistryKeyOnComputer(LPCWSTR computer, BOOL readOnly, LPCWSTR subKey, LPCWSTR furtherKey,
                                         HKEY* key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  HKEY root = HKEY_LOCAL_MACHINE;
  const bool remote = !KsIsSameComputer(computer, nullptr);
  if (remote) {
    if (const LONG error = RegConnectRegistryW(computer, HKEY_LOCAL_MACHINE, &root)) return FromWin32(error);
  }
  HKEY opened = nullptr;
  LONG error = OpenOrCreate(root, subKey, readOnly, &opened);
  if (error == ERROR_SUCCESS && furtherKey) {
    HKEY below = nullptr;
    error = OpenOrCreate(opened, furtherKey, readOnly, &below);
    RegCloseKey(opened);
    opened = error == ERROR_SUCCESS ? below : nullptr;
  }
  if (remote) RegCloseKey(root);
  if (error != ERROR_SUCCESS) return FromWin32(error);
  *key = opened;
  return S_OK;
}

HRESULT KsToolsOpenProductKeyUnderRoot(HKEY root, BOOL readOnly, LPCWSTR subKey, HKEY* key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) return E_INVALIDARG;
  const std::u16string path = std::u16string(kMakerKey) + u"\\" + ProductPath(ThisComputersProductPart(), subKey);
  return FromWin32(OpenOrCreate(root, path.c_str(), readOnly, key));
}

HRESULT KsToolsOpenProductKey(LPCWSTR computer, BOOL readOnly, LPCWSTR subKey, HKEY* key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  HKEY maker = nullptr;
  HRESULT hr = KsToolsOpenRegistryKeyOnComputer(computer, readOnly, kMakerKey, nullptr, &maker);
  if (FAILED(hr)) return hr;
  // The product part is the one the server computer's own maker key names, by its server's rule.
  const std::u16string product = KsProductPartOf(maker);
  hr = FromWin32(OpenOrCreate(maker, ProductPath(product, subKey).c_str(), readOnly, key));
  RegCloseKey(maker);
  return hr;
}

LONG KsDeleteRegistryTree(HKEY key) {
  LONG error = ERROR_SUCCESS;
  WCHAR name[256];
  for (;;) {
    DWORD length = 256;
    error = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if ((error = RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &child)) != ERROR_SUCCESS) return error;
    KsDeleteRegistryTree(child);
    RegCloseKey(child);
    if ((error = RegDeleteKeyW(key, name)) != ERROR_SUCCESS) return error;
  }
  if (error != ERROR_NO_MORE_ITEMS) return error;
  for (;;) {
    DWORD length = 256;
    error = RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) break;
    if ((error = RegDeleteValueW(key, name)) != ERROR_SUCCESS) return error;
  }
  return error;
}

HRESULT KsDeleteRegistryKey(HKEY parent, LPCWSTR subKey) {
  HKEY key = nullptr;
  if (const LONG error = RegOpenKeyExW(parent, subKey, 0, KEY_ALL_ACCESS, &key)) return FromWin32(error);
  KsDeleteRegistryTree(key);
  RegCloseKey(key);
  return FromWin32(RegDeleteKeyW(parent, subKey));
}
