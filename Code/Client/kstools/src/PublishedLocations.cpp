// The vaults the web client publishes: one subkey of "\WebLink\Published Locations" per location, named by its
// key. Display names are unique among the locations, so users can tell them apart.
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsVaultLocation.h>
#include <KsTools/KsToolsWebClient.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <string>

namespace {

constexpr char16_t kWebLinkKey[] = u"\\WebLink";
constexpr char16_t kLocationsKey[] = u"Published Locations";
constexpr HRESULT kNameCollision = HRESULT_FROM_NT(0xC0000035);
constexpr DWORD kLongestKeyName = 260;

// Closes the key at scope end.
class KeyHolder {
 public:
  KeyHolder() = default;
  ~KeyHolder() {
    if (key_) RegCloseKey(key_);
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The name the location under key shows: its "Name", else its key name.
std::u16string ShownName(HKEY locations, const char16_t* keyName) {
  HKEY location = nullptr;
  if (RegOpenKeyExW(locations, keyName, 0, KEY_READ, &location) != ERROR_SUCCESS) return keyName;
  BStr name;
  kstools::ReadRegistryString(location, u"Name", &name);
  RegCloseKey(location);
  return name.Get() ? std::u16string(name.View()) : std::u16string(keyName);
}

// Whether a location other than locationKey already shows displayName.
bool NameTaken(HKEY locations, LPCWSTR locationKey, LPCWSTR displayName) {
  for (DWORD index = 0;; ++index) {
    char16_t keyName[kLongestKeyName + 1] = {};
    DWORD length = kLongestKeyName + 1;
    const LONG status = RegEnumKeyExW(locations, index, keyName, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return false;
    if (status != ERROR_SUCCESS || CvICompare(keyName, locationKey) == 0) continue;
    if (CvICompare(ShownName(locations, keyName), displayName) == 0) return true;
  }
}

// The check-credentials flag of the vault the text names; false when the text does not read or its server does
// not answer.
bool CheckCredentialsOf(LPCWSTR computer, LPCWSTR vaultLocation, LONG* check) {
  BStr textComputer, dataStore, vault;
  if (!vaultLocation ||
      !KsParseVaultLocation(vaultLocation, &textComputer, &dataStore, &vault, nullptr, nullptr, nullptr)) {
    return false;
  }
  const LPCWSTR server = textComputer.Empty() ? computer : textComputer.Get();
  return SUCCEEDED(KsToolsGetWebAccessParameters(server, dataStore, vault.Get() ? vault : dataStore, nullptr, nullptr,
                                                 nullptr, check, nullptr));
}

}  // namespace

HRESULT KsAddPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation, LPCWSTR displayName,
                               LPCWSTR page) {
  if (!locationKey || !*locationKey) return E_INVALIDARG;
  return KsWritePublishedLocation(computer, locationKey, vaultLocation, displayName, page, page);
}

HRESULT KsModifyPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation,
                                  LPCWSTR displayName, LPCWSTR startPage, LPCWSTR scope) {
  if (!locationKey || !*locationKey) return E_INVALIDARG;
  return KsWritePublishedLocation(computer, locationKey, vaultLocation, displayName, startPage, scope);
}

HRESULT KsWritePublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation, LPCWSTR displayName,
                                 LPCWSTR startPage, LPCWSTR scope) {
  if (!locationKey || !*locationKey) return E_INVALIDARG;
  KeyHolder webLink, locations, location;
  if (HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kWebLinkKey, webLink.out()); FAILED(hr)) return hr;
  DWORD disposition = 0;
  LONG status = RegCreateKeyExW(webLink.get(), kLocationsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                locations.out(), &disposition);
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  if (displayName && disposition == REG_OPENED_EXISTING_KEY && NameTaken(locations.get(), locationKey, displayName)) {
    return kNameCollision;
  }
  status = RegCreateKeyExW(locations.get(), locationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, location.out(),
                           nullptr);
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  if (vaultLocation) status = kstools::WriteRegistryText(location.get(), u"Vault", vaultLocation);
  if (status == ERROR_SUCCESS && displayName) status = kstools::WriteRegistryText(location.get(), u"Name", displayName);
  if (status == ERROR_SUCCESS) status = kstools::WriteRegistryText(location.get(), u"StartPage", startPage ? startPage : u"");
  if (status == ERROR_SUCCESS) status = kstools::WriteRegistryText(location.get(), u"Scope", scope ? scope : u"");
  LONG check = 0;
  if (status == ERROR_SUCCESS && CheckCredentialsOf(computer, vaultLocation, &check)) {
    const DWORD flag = check ? 1 : 0;
    status = RegSetValueExW(location.get(), u"CheckCredentials", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag),
                            sizeof flag);
  }
  return kstools::HresultOf(status);
}

HRESULT KsDeletePublishedLocation(LPCWSTR computer, LPCWSTR locationKey) {
  if (!locationKey || !*locationKey) return E_INVALIDARG;
  KeyHolder webLink, locations;
  if (HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kWebLinkKey, webLink.out()); FAILED(hr)) return hr;
  if (LONG status = RegOpenKeyExW(webLink.get(), kLocationsKey, 0, KEY_READ, locations.out())) {
    return kstools::HresultOf(status);
  }
  return KsDeleteRegistryKey(locations.get(), locationKey);
}

HRESULT KsEnumPublishedLocations(LPCWSTR computer, DWORD index, BSTR* locationKey) {
  if (!locationKey) return E_POINTER;
  *locationKey = nullptr;
  KeyHolder webLink, locations;
  if (HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kWebLinkKey, webLink.out()); FAILED(hr)) return hr;
  if (RegOpenKeyExW(webLink.get(), kLocationsKey, 0, KEY_READ, locations.out()) != ERROR_SUCCESS) return S_FALSE;
  char16_t name[kLongestKeyName + 1] = {};
  DWORD length = kLongestKeyName + 1;
  const LONG status = RegEnumKeyExW(locations.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_NO_MORE_ITEMS) return S_FALSE;
  if (status != ERROR_SUCCESS) return kstools::HresultOf(status);
  *locationKey = SysAllocString(name);
  return *locationKey ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsGetPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, BSTR* vaultLocation, BSTR* displayName,
                               BSTR* startPage, BSTR* scope) {
  if (!locationKey || !*locationKey) return E_INVALIDARG;
  BSTR* outs[] = {vaultLocation, displayName, startPage, scope};
  const char16_t* names[] = {u"Vault", u"Name", u"StartPage", u"Scope"};
  for (BSTR* out : outs) {
    if (out) *out = nullptr;
  }
  KeyHolder location;
  const std::u16string path = std::u16string(kWebLinkKey) + u"\\" + kLocationsKey + u"\\" + locationKey;
  if (HRESULT hr = KsToolsOpenProductKey(computer, TRUE, path.c_str(), location.out()); FAILED(hr)) return hr;
  HRESULT hr = S_OK;
  for (size_t i = 0; i < 4 && SUCCEEDED(hr); ++i) {
    if (outs[i]) hr = kstools::ReadRegistryString(location.get(), names[i], outs[i]);
  }
  if (SUCCEEDED(hr) && displayName && !*displayName) {
    *displayName = SysAllocString(locationKey);
    if (!*displayName) hr = E_OUTOFMEMORY;
  }
  return hr;
}
