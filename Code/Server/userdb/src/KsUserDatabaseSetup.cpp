// Set-up and shut-down of the user database at the server's start and stop: the settings come from the registry
// below the product root, the chosen provider's configuration class gets them, and the work-list name cache is
// made. Only the server's main thread runs them, once each; the hosts read the choice afterwards.
#include "KsUserDatabaseSetup.h"

#include "CWorkListNameCache.h"
#include "KsProductKey.h"

#include <userdb/UserDatabase.h>
#include <userdb/UserDatabaseConfig.h>

#include <objsrv/KsomSection.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <atomic>
#include <optional>
#include <string>

namespace {

constexpr DWORD kNamingOption = 0x80000000u;

std::atomic<bool> enterprise_{false};

// Closes a registry key on every path.
struct KeyHold {
  HKEY key = nullptr;
  ~KeyHold() {
    if (key) RegCloseKey(key);
  }
};

HRESULT InitializeProvider(REFCLSID configClass, DWORD clsctx, LONG options, const std::optional<std::u16string>& text,
                           const std::optional<std::u16string>& userId, const std::optional<std::u16string>& password) {
  ComPtr<IICUserDBConfig> config;
  HRESULT hr = CoCreateInstance(configClass, nullptr, clsctx, IID_IICUserDBConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  BStr connection(text ? text->c_str() : nullptr);
  BStr user(userId ? userId->c_str() : nullptr);
  BStr secret(password ? password->c_str() : nullptr);
  return config->Initialize(options, connection.Get(), user.Get(), secret.Get());
}

HRESULT SetUpEnterprise() {
  KeyHold server;
  HRESULT hr = KsOpenProductSubkey(u"\\Server", &server.key);
  if (FAILED(hr)) return hr;
  const std::optional<std::u16string> address = KsReadString(server.key, u"EnterpriseServerAddress", &hr);
  if (FAILED(hr)) return hr;
  return InitializeProvider(CLSID_ICUserDBEnterpriseConfig, CLSCTX_ALL, 0, address.value_or(u""), std::nullopt,
                            std::nullopt);
}

HRESULT SetUpDirect() {
  KeyHold settings;
  HRESULT hr = KsOpenProductSubkey(u"\\Server\\UserDatabase", &settings.key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return InitializeProvider(CLSID_ICUserDBDirectConfig, CLSCTX_ALL, 0, std::nullopt, std::nullopt, std::nullopt);
  if (FAILED(hr)) return hr;
  const DWORD naming = KsReadDword(settings.key, u"NamingOptions", 0);
  const DWORD connectionOption = KsReadDword(settings.key, u"ConnectionOptions", 0);
  if ((naming & ~kNamingOption) != 0 || connectionOption > 1) return E_FAIL;
  const auto connection = KsReadString(settings.key, u"ConnectionString", &hr);
  if (FAILED(hr)) return hr;
  const auto userId = KsReadString(settings.key, u"UserID", &hr);
  if (FAILED(hr)) return hr;
  const auto password = KsReadString(settings.key, u"Password", &hr);
  if (FAILED(hr)) return hr;
  return InitializeProvider(CLSID_ICUserDBDirectConfig, CLSCTX_ALL, static_cast<LONG>(naming | connectionOption),
                            connection, userId, password);
}

}  // namespace

HRESULT KsInitializeUserDatabase() {
  HRESULT hr = S_OK;
  {
    KeyHold server;
    if (FAILED(hr = KsOpenProductSubkey(u"\\Server", &server.key))) return hr;
    enterprise_ = KsReadDword(server.key, u"UseEnterpriseServicesForUserManagement", 0) != 0;
  }
  hr = enterprise_ ? SetUpEnterprise() : SetUpDirect();
  CWorkListNameCache::Create();
  return hr;
}

HRESULT KsShutdownUserDatabase() {
  ComPtr<IICUserDBConfig> config;
  const HRESULT hr = CoCreateInstance(enterprise_ ? CLSID_ICUserDBEnterpriseConfig : CLSID_ICUserDBDirectConfig,
                                      nullptr, CLSCTX_ALL, IID_IICUserDBConfig, reinterpret_cast<void**>(&config));
  return FAILED(hr) ? hr : config->Shutdown();
}

HRESULT KsCreateUserDatabaseProvider(IICUserDBAccounts** provider) {
  *provider = nullptr;
  if (enterprise_)
    return CoCreateInstance(CLSID_ICUserDBEnterprise, nullptr, CLSCTX_ALL, IID_IICUserDBAccounts,
                            reinterpret_cast<void**>(provider));
  return CoCreateInstance(CLSID_ICUserDBDirect, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDBAccounts,
                          reinterpret_cast<void**>(provider));
}

void KsForgetUserDatabaseSetup() { enterprise_ = false; }
