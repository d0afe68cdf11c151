// The server's settings: registry values under the product root, and the per-data-store audit, notification,
// full-text and mail settings (most of them through the data store's parameter object). Every call opens and
// closes its keys; nothing is cached. Every write is refused (E_ACCESSDENIED) unless the caller is the server's
// manager, the local system or the server's own account (CheckManagerCaller).
#include "CKSServer.h"

#include "CKSObject.h"
#include "KsDataStoreRegistry.h"
#include "KsModelIds.h"
#include "KsPasswordTokens.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"
#include "KsSolluxAddressConfiguration.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <Base/LocalMemory.h>
#include <Base/Time.h>
#include <ComRuntime/Activation.h>
#include <Com/OleAuto.h>
#include <Directory/DsApi.h>
#include <Directory/NetApi.h>
#include <Security/Accounts.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <Registry/Registry.h>
#include <Resources/FormatMessage.h>

namespace {

// The system's text of hr without the line break that ends it; empty when the system has none.
std::u16string SystemText(HRESULT hr) {
  LPWSTR text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::u16string result = text ? std::u16string(text, length) : std::u16string();
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == u'\r' || result.back() == u'\n')) result.pop_back();
  return result;
}

constexpr DWORD kDefaultBatchCallThreshold = 500;
constexpr size_t kMaxTaskServerMachine = 129;

bool EmptyName(BSTR name) { return !name || !*name; }

// An account as "DOMAIN\name" or "name@domain" (the last separator decides); without either, a name alone.
struct AccountParts {
  std::u16string domain;
  std::u16string user;
};

AccountParts SplitAccount(std::u16string_view account) {
  const size_t backslash = account.rfind(u'\\');
  if (backslash != std::u16string_view::npos) {
    return {std::u16string(account.substr(0, backslash)), std::u16string(account.substr(backslash + 1))};
  }
  const size_t at = account.rfind(u'@');
  if (at == std::u16string_view::npos) return {std::u16string(), std::u16string(account)};
  return {std::u16string(account.substr(at + 1)), std::u16string(account.substr(0, at))};
}

std::u16string ServerKey() { return std::u16string(KsGetProductRoot()) + u"\\Server"; }

// The REG_SZ text of value; false when it is missing or of another type.
bool ReadText(HKEY key, const OLECHAR* value, std::u16string& text, LSTATUS* status = nullptr) {
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS result = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS && type != REG_SZ) result = ERROR_INVALID_DATA;
  std::u16string buffer(size / sizeof(OLECHAR) + 1, u'\0');
  if (result == ERROR_SUCCESS) {
    result = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  }
  if (status) *status = result;
  if (result != ERROR_SUCCESS) return false;
  buffer.resize(buffer.find(u'\0'));
  text = std::move(buffer);
  return true;
}

// The mail server parameters hold the mail account's password: they are stored protected with the machine's data
// protection, as the Enterprise Server address is. A clear text that an older version stored is still read (and
// protected at the next write). Missing: an empty text.
constexpr OLECHAR kMailParameters[] = u"MailServerParameters";

bool ReadMailParameters(HKEY key, std::u16string& text) {
  BSTR value = nullptr;
  if (FAILED(KsRegQueryProtectedString(key, kMailParameters, u"", &value))) return false;
  text.assign(value ? value : u"", value ? SysStringLen(value) : 0);
  if (value) KsZeroMemory(value, SysStringLen(value) * sizeof(OLECHAR));
  SysFreeString(value);
  return true;
}

HRESULT Handout(CKSError& error, const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

}  // namespace

// ---- Values of the product root

HRESULT CKSServer::put_BatchCallThreshold(LONG threshold) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Quarrystore";
  KsRegistryKey key;
  if (!key.Create(path) || FAILED(KsRegSetDword(key.Get(), u"BatchCallThreshold", static_cast<DWORD>(threshold)))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  }
  return S_OK;
}

HRESULT CKSServer::get_BatchCallThreshold(LONG* threshold) {
  if (!threshold) return Error().Raise(E_INVALIDARG);
  *threshold = static_cast<LONG>(kDefaultBatchCallThreshold);
  KsRegistryKey key;
  if (!key.Open(std::u16string(KsGetProductRoot()) + u"\\Quarrystore", KEY_READ)) return S_OK;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key.Get(), u"BatchCallThreshold", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
      ERROR_SUCCESS) {
    *threshold = static_cast<LONG>(value);
  }
  return S_OK;
}

HRESULT CKSServer::get_TaskServerMachine(BSTR* machine) {
  if (!machine) return Error().Raise(E_POINTER);
  *machine = nullptr;
  const std::u16string path = ServerKey();
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  std::u16string text;
  if (!ReadText(key.Get(), u"TaskServerMachine", text) || text.empty() || text.size() > kMaxTaskServerMachine) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"TaskServerMachine");
  }
  return Handout(Error(), text, machine);
}

HRESULT CKSServer::put_TaskServerMachine(BSTR machine) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  const std::u16string path = ServerKey();
  KsRegistryKey key;
  if (!machine) {
    if (key.Open(path, KEY_ALL_ACCESS)) RegDeleteValueW(key.Get(), u"TaskServerMachine");
    return S_OK;
  }
  if (!key.Create(path)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  if (FAILED(KsRegSetString(key.Get(), u"TaskServerMachine", machine))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"TaskServerMachine");
  }
  return S_OK;
}

HRESULT CKSServer::get_MailServerParameters(BSTR* parameters) {
  if (!parameters) return Error().Raise(E_POINTER);
  *parameters = nullptr;
  KsRegistryKey key;
  if (!key.Open(ServerKey(), KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"Server");
  std::u16string text;
  if (!ReadMailParameters(key.Get(), text)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, kMailParameters);
  return Handout(Error(), text, parameters);
}

HRESULT CKSServer::get_ServerMailParameters(BSTR* parameters) {
  if (parameters) *parameters = nullptr;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return get_MailServerParameters(parameters);
}

HRESULT CKSServer::put_ServerMailParameters(BSTR parameters) { return put_MailServerParameters(parameters); }

HRESULT CKSServer::PutServerText(const OLECHAR* value, BSTR text, bool protect) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  if (!key.Create(ServerKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"Server");
  if (!text) {
    const LSTATUS status = RegDeleteValueW(key.Get(), value);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK
                                                                     : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value);
  }
  const HRESULT hr = protect ? KsRegSetProtectedString(key.Get(), value, text) : KsRegSetString(key.Get(), value, text);
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value) : S_OK;
}

HRESULT CKSServer::put_MailServerParameters(BSTR parameters) {
  return PutServerText(kMailParameters, parameters, true);
}
HRESULT CKSServer::put_SolluxServerAddress(BSTR address) { return PutServerText(u"SolluxServerAddress", address); }

HRESULT CKSServer::GetServerFlag(const OLECHAR* value, VARIANT_BOOL* on) {
  if (!on) return Error().Raise(E_POINTER);
  *on = VARIANT_FALSE;
  KsRegistryKey key;
  if (!key.Open(ServerKey(), KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"Server");
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExW(key.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
      data) {
    *on = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CKSServer::PutServerFlag(const OLECHAR* value, VARIANT_BOOL on) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  if (!key.Create(ServerKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"Server");
  return FAILED(KsRegSetDword(key.Get(), value, on ? 1 : 0)) ? Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value) : S_OK;
}

HRESULT CKSServer::get_UseEnterpriseServicesForUserManagement(VARIANT_BOOL* use) {
  return GetServerFlag(u"UseEnterpriseServicesForUserManagement", use);
}
HRESULT CKSServer::put_UseEnterpriseServicesForUserManagement(VARIANT_BOOL use) {
  return PutServerFlag(u"UseEnterpriseServicesForUserManagement", use);
}
HRESULT CKSServer::get_UseEnterpriseServicesForAudit(VARIANT_BOOL* use) {
  return GetServerFlag(u"UseEnterpriseServicesForAudit", use);
}
HRESULT CKSServer::put_UseEnterpriseServicesForAudit(VARIANT_BOOL use) {
  return PutServerFlag(u"UseEnterpriseServicesForAudit", use);
}
HRESULT CKSServer::get_HideVaultIfUserHasNoAccess(VARIANT_BOOL* hide) {
  return GetServerFlag(u"HideVaultIfUserHasNoAccess", hide);
}
HRESULT CKSServer::put_HideVaultIfUserHasNoAccess(VARIANT_BOOL hide) {
  return PutServerFlag(u"HideVaultIfUserHasNoAccess", hide);
}

// The account of the vault access test: its password is checked once, here, by the system's logon, and only the
// logon's token is kept (never the password). Both null: the test runs as the caller again.
HRESULT CKSServer::SetAccessTestAccount(BSTR account, BSTR password) {
  ForgetAccessTestAccount();
  if (!account && !password) return S_OK;
  if (!account || !*account || !password || !*password) return E_INVALIDARG;
  return CvComBoundary([&]() -> HRESULT {
    const AccountParts parts = SplitAccount(account);
    HANDLE token = nullptr;
    if (!LogonUserW(parts.user.c_str(), parts.domain.c_str(), password, LOGON32_LOGON_NETWORK,
                    LOGON32_PROVIDER_DEFAULT, &token)) {
      return E_INVALIDARG;
    }
    accessTestToken_ = token;
    return S_OK;
  });
}

void CKSServer::ForgetAccessTestAccount() {
  if (accessTestToken_) CloseHandle(accessTestToken_);
  accessTestToken_ = nullptr;
}

namespace {

// The calling thread runs as token while this lives, then as before (the caller it impersonated, or itself).
class ThreadIdentitySwitch {
 public:
  explicit ThreadIdentitySwitch(HANDLE token) {
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &previous_)) previous_ = nullptr;
    switched_ = ImpersonateLoggedOnUser(token);
  }
  ~ThreadIdentitySwitch() {
    if (previous_) {
      SetThreadToken(nullptr, previous_);
      CloseHandle(previous_);
    } else {
      RevertToSelf();
    }
  }
  ThreadIdentitySwitch(const ThreadIdentitySwitch&) = delete;
  ThreadIdentitySwitch& operator=(const ThreadIdentitySwitch&) = delete;
  bool Switched() const { return switched_; }

 private:
  HANDLE previous_ = nullptr;
  bool switched_ = false;
};

}  // namespace

// Whether the caller may see the data store, or the access-test account when one is kept (the whole test then
// runs as that account).
HRESULT CKSServer::CanUserSeeDataStore(IKSDataStore* dataStore, bool* visible) {
  if (!visible) return E_POINTER;
  *visible = false;
  if (!accessTestToken_) return CheckVaultAccess(dataStore, visible);
  ThreadIdentitySwitch identity(accessTestToken_);
  if (!identity.Switched()) return Error().Raise(HRESULT_FROM_WIN32(GetLastError()));
  return CheckVaultAccess(dataStore, visible);
}

// Whether the thread's account may see the data store: its default vault opens (in a vault secured by
// descriptors, the root context's lets the account view or edit it) and the account may change the vault's root
// context (in a role-based vault, the account holds the change privilege of the root context's class there).
// A vault that does not open or has no root object is hidden without a fault; the other failures are returned
// (and hide it too); the caller of the list drops their error information, since hiding is the answer.
HRESULT CKSServer::CheckVaultAccess(IKSDataStore* dataStore, bool* visible) {
  ComPtr<IKSSection> section;
  if (FAILED(dataStore->OpenSection(nullptr, nullptr, 0, nullptr, 2, nullptr, &section))) return S_OK;
  ComPtr<IKSObject> root;
  if (FAILED(section->get_RootObject(&root)) || !root) return S_OK;
  ComPtr<IKSObject> rootContext;
  HRESULT hr = root->GetUniqueChild(kKsSubContextLink, &rootContext);
  if (SUCCEEDED(hr) && !rootContext) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
  CKSObject* context = KsObjectOf(rootContext.Get());
  if (!context) return Error().Raise(E_UNEXPECTED);
  hr = context->CheckRoleBasedChange();
  if (hr == E_ACCESSDENIED) return S_OK;
  if (FAILED(hr)) return Error().TakeOver(hr, rootContext.Get());
  *visible = true;
  return S_OK;
}

// The enterprise server address may carry a password ("PASSWORD=" tokens): it is always stored protected with
// the computer's data protection, and only a caller who may change the settings reads it back.
HRESULT CKSServer::get_EnterpriseServerAddress(BSTR* address) {
  if (!address) return Error().Raise(E_POINTER);
  *address = nullptr;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  if (!key.Open(ServerKey(), KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"Server");
  if (FAILED(KsRegQueryEnterpriseServerAddress(key.Get(), address))) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"EnterpriseServerAddress");
  }
  return S_OK;
}

HRESULT CKSServer::put_EnterpriseServerAddress(BSTR address) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  if (!key.Create(ServerKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"Server");
  if (!address) {
    const LSTATUS status = RegDeleteValueW(key.Get(), u"EnterpriseServerAddress");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
               ? S_OK
               : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"EnterpriseServerAddress");
  }
  return FAILED(KsRegSetEnterpriseServerAddress(key.Get(), address, TRUE))
             ? Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"EnterpriseServerAddress")
             : S_OK;
}

// The outside configuration is given the address as stored (password parts included); an error message names
// the address without them.
HRESULT CKSServer::GetSolluxAddressConfiguration(BSTR* address) {
  if (!address) return Error().Raise(E_POINTER);
  *address = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    BStr enterprise;
    HRESULT hr = get_EnterpriseServerAddress(&enterprise);
    if (FAILED(hr)) return hr;
    ComPtr<ITWSolluxAddressConfiguration> configuration;
    hr = CoCreateInstance(CLSID_TWSolluxAddressConfiguration, nullptr, CLSCTX_SERVER, IID_ITWSolluxAddressConfiguration,
                          reinterpret_cast<void**>(&configuration));
    if (FAILED(hr)) {
      // Why the class could not be made, in the system's words (the layer's own table has no text for the COM
      // runtime's codes).
      Error().Clear();
      std::u16string why = SystemText(hr);
      if (!why.empty()) Error().SetDescription(why.data());
      return Error().Raise(KSOM_E_CANNOTCREATEINSTANCE, 1, u"TWSolluxAddressConfiguration");
    }
    BStr found;
    Error().Clear();  // a component that reports nothing leaves no older description to append
    hr = configuration->GetSolluxServerAddress(enterprise.Get(), &found);
    if (FAILED(hr)) {
      Error().TakeOver(hr, configuration.Get());
      const std::u16string shown = KsStripPasswordTokens(enterprise.View());
      return Error().Raise(KSOM_E_CANNOT_GET_SOLLUX_ADDRESS, 1, shown.c_str());
    }
    *address = found.Detach();
    return S_OK;
  });
}

HRESULT CKSServer::get_SolluxServerAddress(BSTR* address) { return GetSolluxAddressConfiguration(address); }

HRESULT CKSServer::get_QuarrycacheAvailable(VARIANT_BOOL* available) {
  if (!available) return Error().Raise(E_POINTER);
  *available = VARIANT_TRUE;
  return S_OK;
}

// ---- Settings of one data store

HRESULT CKSServer::DataStoreParameters(BSTR name, IKSGenericParameters4** parameters) {
  *parameters = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = GetDataStoreParameters(name, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSGenericParameters4, parameters);
}

HRESULT CKSServer::GetAuditEnabled(BSTR name, VARIANT_BOOL* enabled) {
  if (!enabled) return Error().Raise(E_POINTER);
  *enabled = VARIANT_FALSE;
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parameters->get_EnableAudit(enabled), parameters.Get());
  return hr;
}

HRESULT CKSServer::GetAuditConnectionString(BSTR name, BSTR* connection) {
  if (!connection) return Error().Raise(E_POINTER);
  *connection = nullptr;
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parameters->get_AuditConnectionString(connection), parameters.Get());
  return hr;
}

HRESULT CKSServer::GetAuditTableName(BSTR name, BSTR* table) {
  if (!table) return Error().Raise(E_POINTER);
  *table = nullptr;
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parameters->get_AuditTableName(table), parameters.Get());
  return hr;
}

// The connection settings are written first; the flag only after they were.
HRESULT CKSServer::SetAudit(BSTR name, VARIANT_BOOL enable, BSTR connection, BSTR table) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (EmptyName(name)) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (FAILED(hr)) return hr;
  if (!enable) {
    hr = parameters->ClearAuditSettings();
  } else {
    if (EmptyName(connection)) return Error().Raise(E_INVALIDARG);
    hr = parameters->put_AuditConnectionString(connection);
    if (SUCCEEDED(hr) && table && *table) hr = parameters->put_AuditTableName(table);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, parameters.Get());
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  KsRegistryKey key;
  if (!key.Open(path, KEY_ALL_ACCESS)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  if (FAILED(KsRegSetDword(key.Get(), u"EnableAudit", enable == VARIANT_TRUE ? 1 : 0))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"EnableAudit");
  }
  return S_OK;
}

HRESULT CKSServer::GetNotificationsConnectionString(BSTR name, BSTR* connection) {
  if (!connection) return Error().Raise(E_POINTER);
  *connection = nullptr;
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(parameters->get_NotificationsConnectionString(connection), parameters.Get());
  }
  return hr;
}

HRESULT CKSServer::SetNotificationsConnectionString(BSTR name, BSTR connection) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (EmptyName(name)) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(parameters->put_NotificationsConnectionString(connection), parameters.Get());
  }
  return hr;
}

HRESULT CKSServer::GetFullTextEnabled(BSTR name, VARIANT_BOOL* enabled) {
  if (!enabled) return Error().Raise(E_POINTER);
  *enabled = VARIANT_FALSE;
  ComPtr<IKSGenericParameters4> parameters;
  HRESULT hr = DataStoreParameters(name, &parameters);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(parameters->get_EnableFullTextSearch(enabled), parameters.Get());
  return hr;
}

// A data store without mail settings of its own uses the server's.
HRESULT CKSServer::GetDataStoreMailServerParameters(BSTR name, BSTR* parameters) {
  if (!parameters) return Error().Raise(E_POINTER);
  *parameters = nullptr;
  if (EmptyName(name)) return get_MailServerParameters(parameters);
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  std::u16string text;
  if (!ReadMailParameters(key.Get(), text)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, kMailParameters);
  return text.empty() ? get_MailServerParameters(parameters) : Handout(Error(), text, parameters);
}

HRESULT CKSServer::SetDataStoreMailServerParameters(BSTR name, BSTR parameters) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (EmptyName(name)) return Error().Raise(E_INVALIDARG);
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  KsRegistryKey reader;
  if (!reader.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  KsRegistryKey key;
  if (!key.Open(path, KEY_ALL_ACCESS)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  if (!parameters) {
    const LSTATUS status = RegDeleteValueW(key.Get(), u"MailServerParameters");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
               ? S_OK
               : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"MailServerParameters");
  }
  return FAILED(KsRegSetProtectedString(key.Get(), kMailParameters, parameters))
             ? Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, kMailParameters)
             : S_OK;
}

HRESULT CKSServer::GetLastFullTextFilter(BSTR name, DATE* date) {
  if (!date) return Error().Raise(E_POINTER);
  *date = 0;
  if (EmptyName(name)) return E_INVALIDARG;
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  DWORD type = 0;
  DATE stored = 0;
  DWORD size = sizeof stored;
  const LSTATUS status =
      RegQueryValueExW(key.Get(), u"LastFullTextFilter", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && (type != REG_BINARY || size != sizeof stored))) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"LastFullTextFilter");
  }
  if (status == ERROR_SUCCESS) *date = stored;
  return S_OK;
}

HRESULT CKSServer::SetLastFullTextFilter(BSTR name, DATE date) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (EmptyName(name)) return E_INVALIDARG;
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  KsRegistryKey key;
  if (!key.Open(path, KEY_ALL_ACCESS)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  LSTATUS status = ERROR_SUCCESS;
  if (date == 0) {
    status = RegDeleteValueW(key.Get(), u"LastFullTextFilter");
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    status = RegSetValueExW(key.Get(), u"LastFullTextFilter", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&date),
                            sizeof date);
  }
  return status == ERROR_SUCCESS ? S_OK : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"LastFullTextFilter");
}

// ---- The outside user database's naming and connection

namespace {

constexpr DWORD kNamingOptionsMask = 0x80000000;
constexpr OLECHAR kUserDatabaseKey[] = u"Server\\UserDatabase";

std::u16string UserDatabaseKey() { return std::u16string(KsGetProductRoot()) + u"\\Server\\UserDatabase"; }

// Opens the key for reading: S_OK, S_FALSE when it does not exist, or the raised failure.
HRESULT OpenUserDatabaseKey(CKSError& error, KsRegistryKey& key) {
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, UserDatabaseKey().c_str(), 0, KEY_READ, key.Out());
  if (status == ERROR_SUCCESS) return S_OK;
  if (status == ERROR_FILE_NOT_FOUND) return S_FALSE;
  return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, kUserDatabaseKey);
}

// The DWORD value, or 0 when it is missing.
DWORD ReadDword(HKEY key, const OLECHAR* value) {
  DWORD data = 0;
  DWORD size = sizeof data;
  return RegQueryValueExW(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS ? data
                                                                                                                 : 0;
}

}  // namespace

HRESULT CKSServer::put_UserDatabaseNamingOptions(LONG options) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (static_cast<DWORD>(options) & ~kNamingOptionsMask) return Error().Raise(E_INVALIDARG);
  KsRegistryKey key;
  if (!key.Create(UserDatabaseKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, kUserDatabaseKey);
  if (FAILED(KsRegSetDword(key.Get(), u"NamingOptions", static_cast<DWORD>(options)))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"NamingOptions");
  }
  return S_OK;
}

HRESULT CKSServer::get_UserDatabaseNamingOptions(LONG* options) {
  if (!options) return Error().Raise(E_POINTER);
  *options = 0;
  KsRegistryKey key;
  const HRESULT hr = OpenUserDatabaseKey(Error(), key);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  const DWORD stored = ReadDword(key.Get(), u"NamingOptions");
  if (stored & ~kNamingOptionsMask) return Error().Raise(E_FAIL);
  *options = static_cast<LONG>(stored);
  return S_OK;
}

HRESULT CKSServer::put_UserDatabaseConnection(LONG options, BSTR connection) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (options < 0 || options >= 2 || EmptyName(connection)) return Error().Raise(E_INVALIDARG);
  KsRegistryKey key;
  if (!key.Create(UserDatabaseKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, kUserDatabaseKey);
  if (FAILED(KsRegSetDword(key.Get(), u"ConnectionOptions", static_cast<DWORD>(options)))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"ConnectionOptions");
  }
  if (FAILED(KsRegSetString(key.Get(), u"ConnectionString", connection))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"ConnectionString");
  }
  return S_OK;
}

HRESULT CKSServer::get_UserDatabaseConnection(LONG* options, BSTR* connection) {
  if (!options || !connection) return Error().Raise(E_POINTER);
  *options = 0;
  *connection = nullptr;
  KsRegistryKey key;
  const HRESULT hr = OpenUserDatabaseKey(Error(), key);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  const DWORD stored = ReadDword(key.Get(), u"ConnectionOptions");
  if (stored >= 2) return Error().Raise(E_FAIL);
  std::u16string text;
  LSTATUS status = ERROR_SUCCESS;
  if (!ReadText(key.Get(), u"ConnectionString", text, &status)) {
    if (status != ERROR_FILE_NOT_FOUND) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"ConnectionString");
  } else if (FAILED(Handout(Error(), text, connection))) {
    return E_OUTOFMEMORY;
  }
  *options = static_cast<LONG>(stored);
  return S_OK;
}

// The outside user database's account. The password never stands in the clear in the machine hive, which every
// local account can read: it is kept protected with the machine's data protection (a clear value left by an older
// version is still read). Only the manager may change the account or read it back, since it carries the password.
namespace {

// Writes text under name, or deletes the value when text is null (a missing value is no error).
HRESULT WriteOrDelete(HKEY key, const OLECHAR* name, BSTR text, bool protect) {
  if (!text) {
    const LSTATUS status = RegDeleteValueW(key, name);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : KsHResultFromWin32(status);
  }
  return protect ? KsRegSetProtectedString(key, name, text) : KsRegSetString(key, name, text);
}

}  // namespace

HRESULT CKSServer::put_UserDatabaseCredentials(BSTR userId, BSTR password) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  if (!key.Create(UserDatabaseKey())) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, kUserDatabaseKey);
  if (FAILED(WriteOrDelete(key.Get(), u"UserID", userId, false))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"UserID");
  }
  if (FAILED(WriteOrDelete(key.Get(), u"Password", password, true))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"Password");
  }
  return S_OK;
}

HRESULT CKSServer::get_UserDatabaseCredentials(BSTR* userId, BSTR* password) {
  if (!userId || !password) return Error().Raise(E_POINTER);
  *userId = *password = nullptr;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  KsRegistryKey key;
  const HRESULT opened = OpenUserDatabaseKey(Error(), key);
  if (opened != S_OK) return FAILED(opened) ? opened : S_OK;
  if (FAILED(KsRegQueryString(key.Get(), u"UserID", nullptr, userId))) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"UserID");
  }
  if (FAILED(KsRegQueryProtectedString(key.Get(), u"Password", nullptr, password))) {
    SysFreeString(*userId);
    *userId = nullptr;
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"Password");
  }
  return S_OK;
}

// ---- Full-text catalog names

namespace {

constexpr size_t kShortCatalogSource = 37;
constexpr size_t kLongCatalogPrefix = 21;
constexpr DWORD kMaxCatalogBytes = 82;

}  // namespace

// A stored name wins; a short data store name gives "KS <name>" (not stored); a long one gets a unique name made
// from its beginning and the current time, stored when create is set.
HRESULT CKSServer::GetFullTextCatalogName(LONG create, BSTR name, BSTR* catalog) {
  if (!catalog) return Error().Raise(E_POINTER);
  *catalog = nullptr;
  if (!name) return Error().Raise(E_INVALIDARG);
  const std::u16string store(name, SysStringLen(name));
  const std::u16string path = KsDataStoreKeyPath(store);
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS status = RegQueryValueExW(key.Get(), u"FullTextCatalog", nullptr, &type, nullptr, &size);
  std::u16string stored;
  if (status == ERROR_SUCCESS) {
    if (type != REG_SZ || size > kMaxCatalogBytes || !ReadText(key.Get(), u"FullTextCatalog", stored)) {
      return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"FullTextCatalog");
    }
  } else if (status != ERROR_FILE_NOT_FOUND) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"FullTextCatalog");
  }
  if (!stored.empty()) return Handout(Error(), stored, catalog);
  if (store.size() <= kShortCatalogSource) return Handout(Error(), u"KS " + store, catalog);
  if (!create) return Error().Raise(E_UNEXPECTED);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long stamp = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  std::u16string made = u"KS " + store.substr(0, kLongCatalogPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) made += u"0123456789ABCDEF"[(stamp >> shift) & 0xF];
  KsRegistryKey writer;
  if (!writer.Open(path, KEY_ALL_ACCESS)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
  if (FAILED(KsRegSetString(writer.Get(), u"FullTextCatalog", BStr(made.c_str()).Get()))) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"FullTextCatalog");
  }
  return Handout(Error(), made, catalog);
}

// ---- Account names

namespace {

// The computer whose accounts are asked: another computer only when the domain names one that answers as a
// computer rather than as a domain with controllers.
std::u16string LookupComputer(const std::u16string& domain) {
  if (domain.empty()) return std::u16string();
  DOMAIN_CONTROLLER_INFOW* controller = nullptr;
  if (DsGetDcNameW(nullptr, domain.c_str(), nullptr, nullptr, DS_RETURN_FLAT_NAME, &controller) == ERROR_SUCCESS) {
    NetApiBufferFree(controller);
    return std::u16string();
  }
  DWORD returned = 0;
  void* machines = nullptr;
  const NET_API_STATUS status = NetQueryDisplayInformation(domain.c_str(), 2, 0, 1, MAX_PREFERRED_LENGTH, &returned,
                                                           &machines);
  if (machines) NetApiBufferFree(machines);
  return status == NERR_Success || status == ERROR_MORE_DATA ? domain : std::u16string();
}

}  // namespace

// A lookup that fails without telling why is a failure too: the name was not found.
HRESULT CKSServer::CheckAccountName(BSTR account, VARIANT_BOOL* valid) {
  if (!valid) return Error().Raise(E_POINTER);
  *valid = VARIANT_FALSE;
  if (!account) return Error().Raise(E_POINTER);
  if (!*account) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string text(account, SysStringLen(account));
    const std::u16string computer = LookupComputer(SplitAccount(text).domain);
    BYTE sid[1024];
    DWORD sidLength = sizeof sid;
    OLECHAR domain[1024];
    DWORD domainLength = 1024;
    SID_NAME_USE use{};
    SetLastError(ERROR_SUCCESS);
    if (!LookupAccountNameW(computer.empty() ? nullptr : computer.c_str(), text.c_str(), sid, &sidLength, domain,
                            &domainLength, &use)) {
      const DWORD error = GetLastError();
      Error().Raise(HRESULT_FROM_WIN32(error ? error : ERROR_NONE_MAPPED));
      return Error().Raise(E_INVALIDARG, 1);
    }
    *valid = VARIANT_TRUE;
    return S_OK;
  });
}
