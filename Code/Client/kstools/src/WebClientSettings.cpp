// The web client's own settings in "\WebLink" of the product key.
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsWebClient.h>

#include "RegistryValue.h"

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

constexpr char16_t kWebLinkKey[] = u"\\WebLink";
constexpr char16_t kDefaultPreferencesKey[] = u"UserPreferences\\Default";

}  // namespace

HRESULT KsIsWebClientConfigured(LPCWSTR computer, LONG* configured) {
  if (!configured) return E_POINTER;
  *configured = 0;
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kWebLinkKey, &key); FAILED(hr)) return hr;
  BStr webClient;
  const HRESULT hr = kstools::ReadRegistryString(key, u"WebClient", &webClient);
  RegCloseKey(key);
  *configured = webClient.Get() ? 1 : 0;
  return hr;
}

HRESULT KsGetWebClientSettings(LPCWSTR computer, BSTR* webServerAddress, BSTR* urlMapping, BSTR* viewingServer,
                               BSTR* connector) {
  BSTR* outs[] = {webServerAddress, urlMapping, viewingServer, connector};
  const char16_t* names[] = {u"WebServerAddress", u"URLMapping", u"ViewingServer", u"TWConnector"};
  for (BSTR* out : outs) {
    if (out) *out = nullptr;
  }
  HKEY key = nullptr;
  HRESULT hr = KsToolsOpenProductKey(computer, TRUE, kWebLinkKey, &key);
  for (size_t i = 0; i < 4 && SUCCEEDED(hr); ++i) {
    if (outs[i]) hr = kstools::ReadRegistryString(key, names[i], outs[i]);
  }
  if (SUCCEEDED(hr)) {
    HKEY preferences = nullptr;
    const LONG status = RegOpenKeyExW(key, kDefaultPreferencesKey, 0, KEY_READ, &preferences);
    if (status == ERROR_SUCCESS) RegCloseKey(preferences);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) hr = kstools::HresultOf(status);
  }
  if (key) RegCloseKey(key);
  if (FAILED(hr)) {
    for (BSTR* out : outs) {
      if (out) {
        SysFreeString(*out);
        *out = nullptr;
      }
    }
  }
  return hr;
}

HRESULT KsSetWebClientSettings(LPCWSTR computer, LPCWSTR webServerAddress, LPCWSTR viewingServer,
                               LPCWSTR connector) {
  HKEY key = nullptr;
  if (HRESULT hr = KsToolsOpenProductKey(computer, FALSE, kWebLinkKey, &key); FAILED(hr)) return hr;
  kstools::WriteRegistryText(key, u"ViewingServer", viewingServer);
  LONG status = kstools::WriteRegistryText(key, u"TWConnector", connector);
  if (status == ERROR_SUCCESS) status = kstools::WriteRegistryText(key, u"WebServerAddress", webServerAddress);
  RegCloseKey(key);
  return kstools::HresultOf(status);
}
