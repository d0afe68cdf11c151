// Set-up and shut-down of the user database at the server's start and stop: the settings come from the registry
// below the product root, the chosen provider's configuration class gets them, and the work-list name cache is
// made. Only the server's main thread runs them, once each; the hosts read the choice afterwards.
//
// With the global interface table (always with the direct provider; with the enterprise provider when
// "UseGITForUserManagement" asks for it) the set-up makes one provider object that every host, in any apartment,
// shares: an object bound to its apartment is registered in the table and each host takes its own reference from
// it; an object that is the same in every apartment (it marshals free-threaded, as the direct provider does) is
// held by the process and handed to each host as it is, so that no host waits on the apartment that ran the
// set-up. Without the table every host makes a provider object of its own, as does a host made before the set-up.
#include "KsUserDatabaseSetup.h"

#include "CWorkListNameCache.h"
#include "KsProductKey.h"
#include "KsUserDatabaseEvents.h"

#include <userdb/UserDatabase.h>
#include <userdb/UserDatabaseConfig.h>

#include <objsrv/KsomSection.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdRuntime.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <atomic>
#include <optional>
#include <string>

namespace {

constexpr DWORD kNamingOption = 0x80000000u;

std::atomic<bool> enterprise_{false};
// Written by the set-up and the shut-down only (on the main thread); the hosts read them.
ComPtr<IGlobalInterfaceTable> table_;
std::atomic<DWORD> providerCookie_{0};  // 0: no provider object in the table
ComPtr<IICUserDB> neutralProvider_;     // the shared object when it is the same in every apartment

HRESULT CreateProviderObject(IICUserDB** provider) {
  *provider = nullptr;
  if (enterprise_)
    return CoCreateInstance(CLSID_ICUserDBEnterprise, nullptr, CLSCTX_ALL, IID_IICUserDB,
                            reinterpret_cast<void**>(provider));
  return CoCreateInstance(CLSID_ICUserDBDirect, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB,
                          reinterpret_cast<void**>(provider));
}

// Whether object is handed to every apartment as itself (its marshaler is the free-threaded one).
bool IsApartmentNeutral(IUnknown* object) {
  ComPtr<IMarshal> marshal;
  if (FAILED(object->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)))) return false;
  CLSID unmarshaler = CLSID_NULL;
  return SUCCEEDED(marshal->GetUnmarshalClass(IID_IICUserDB, object, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                              &unmarshaler)) &&
         unmarshaler == CLSID_InProcFreeMarshaler;
}

// Makes the table when there is none and shares one provider object when none is shared yet.
HRESULT ShareProviderObject() {
  HRESULT hr = S_OK;
  if (!table_ && FAILED(hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table_))))
    return hr;
  if (providerCookie_ != 0 || neutralProvider_) return S_OK;
  ComPtr<IICUserDB> provider;
  if (FAILED(hr = CreateProviderObject(&provider))) return hr;
  if (IsApartmentNeutral(provider.Get())) {
    neutralProvider_ = std::move(provider);
    return S_OK;
  }
  DWORD cookie = 0;
  hr = table_->RegisterInterfaceInGlobal(provider.Get(), IID_IICUserDB, &cookie);
  providerCookie_ = SUCCEEDED(hr) ? cookie : 0;
  return hr;
}

void WithdrawProviderObject() {
  neutralProvider_ = nullptr;
  if (const DWORD cookie = providerCookie_.exchange(0); cookie != 0 && table_)
    table_->RevokeInterfaceFromGlobal(cookie);
  table_ = nullptr;
}

// Closes a registry key on every path.
struct KeyHold {
  HKEY key = nullptr;
  ~KeyHold() {
    if (key) RegCloseKey(key);
  }
};

// Configures the provider through a fresh configuration object. A provider that refuses its configuration is
// reported with the connection text (its password masked); a configuration class that cannot be made is not.
HRESULT InitializeProvider(REFCLSID configClass, DWORD clsctx, LONG options, const std::optional<std::u16string>& text,
                           const std::optional<std::u16string>& userId, const std::optional<std::u16string>& password) {
  ComPtr<IICUserDBConfig> config;
  HRESULT hr = CoCreateInstance(configClass, nullptr, clsctx, IID_IICUserDBConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  BStr connection(text ? text->c_str() : nullptr);
  BStr user(userId ? userId->c_str() : nullptr);
  BStr secret(password ? password->c_str() : nullptr);
  hr = config->Initialize(options, connection.Get(), user.Get(), secret.Get());
  if (FAILED(hr)) KsReportUserDatabaseRefused(text.value_or(u""), hr);
  return hr;
}

// Reads the enterprise server's address; a failure is reported as unreadable settings.
HRESULT ReadEnterpriseAddress(std::u16string* address) {
  KeyHold server;
  HRESULT hr = KsOpenProductSubkey(u"\\Server", &server.key);
  if (SUCCEEDED(hr)) *address = KsReadString(server.key, u"EnterpriseServerAddress", &hr).value_or(u"");
  if (FAILED(hr)) KsReportUserDatabaseSettingsFailure(hr);
  return hr;
}

struct DirectSettings {
  bool keyFound = false;
  LONG options = 0;
  std::optional<std::u16string> connection, userId, password;
};

HRESULT ReadDirectSettings(DirectSettings* settings) {
  KeyHold key;
  HRESULT hr = KsOpenProductSubkey(u"\\Server\\UserDatabase", &key.key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return hr;
  settings->keyFound = true;
  const DWORD naming = KsReadDword(key.key, u"NamingOptions", 0);
  const DWORD connectionOption = KsReadDword(key.key, u"ConnectionOptions", 0);
  if ((naming & ~kNamingOption) != 0 || connectionOption > 1) return E_FAIL;
  settings->options = static_cast<LONG>(naming | connectionOption);
  settings->connection = KsReadString(key.key, u"ConnectionString", &hr);
  if (SUCCEEDED(hr)) settings->userId = KsReadString(key.key, u"UserID", &hr);
  if (SUCCEEDED(hr)) settings->password = KsReadSecret(key.key, u"Password", &hr);
  return hr;
}

HRESULT SetUpDirect() {
  DirectSettings settings;
  const HRESULT hr = ReadDirectSettings(&settings);
  if (FAILED(hr)) {
    KsReportUserDatabaseSettingsFailure(hr);
    return hr;
  }
  return InitializeProvider(CLSID_ICUserDBDirectConfig, CLSCTX_ALL, settings.options, settings.connection,
                            settings.userId, settings.password);
}

}  // namespace

HRESULT KsInitializeUserDatabase() {
  HRESULT hr = S_OK;
  bool useTable = true;
  {
    KeyHold server;
    if (FAILED(hr = KsOpenProductSubkey(u"\\Server", &server.key))) {
      KsReportUserDatabaseSettingsFailure(hr);
      return hr;
    }
    enterprise_ = KsReadDword(server.key, u"UseEnterpriseServicesForUserManagement", 0) != 0;
    useTable = !enterprise_ || KsReadDword(server.key, u"UseGITForUserManagement", 0) != 0;
  }
  if (enterprise_) {
    // Settings that cannot be read end the set-up at once; the provider's own outcome does not skip the cache.
    std::u16string address;
    if (FAILED(hr = ReadEnterpriseAddress(&address))) return hr;
    hr = InitializeProvider(CLSID_ICUserDBEnterpriseConfig, CLSCTX_ALL, 0, address, std::nullopt, std::nullopt);
  } else {
    hr = SetUpDirect();
  }
  if (SUCCEEDED(hr) && useTable) hr = ShareProviderObject();
  CWorkListNameCache::Create();
  return hr;
}

HRESULT KsShutdownUserDatabase() {
  WithdrawProviderObject();
  ComPtr<IICUserDBConfig> config;
  const HRESULT hr = CoCreateInstance(enterprise_ ? CLSID_ICUserDBEnterpriseConfig : CLSID_ICUserDBDirectConfig,
                                      nullptr, CLSCTX_ALL, IID_IICUserDBConfig, reinterpret_cast<void**>(&config));
  return FAILED(hr) ? hr : config->Shutdown();
}

HRESULT KsCreateUserDatabaseProvider(IICUserDB** provider) {
  *provider = nullptr;
  if (neutralProvider_) return neutralProvider_.CopyTo(provider);
  const DWORD cookie = providerCookie_;
  if (cookie != 0 && table_)
    return table_->GetInterfaceFromGlobal(cookie, IID_IICUserDB, reinterpret_cast<void**>(provider));
  return CreateProviderObject(provider);
}

void KsForgetUserDatabaseSetup() {
  WithdrawProviderObject();
  enterprise_ = false;
}
