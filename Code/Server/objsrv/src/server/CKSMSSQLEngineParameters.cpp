#include "CKSMSSQLEngineParameters.h"

#include "KsSecretText.h"

#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

namespace {

const CKSServerEngineParameters::Kind kServerKind{u"MSSQL_", u"sa", kEngineServerKindSql, u"QSSQLIO.dll"};

// The user and domain of an account text: "domain\user", "user@domain", or a bare user of this computer (".").
struct AccountParts {
  std::u16string user;
  std::u16string domain;
};

AccountParts SplitAccount(const std::u16string& account) {
  if (const size_t slash = account.rfind(u'\\'); slash != std::u16string::npos) {
    return {account.substr(slash + 1), account.substr(0, slash)};
  }
  if (const size_t at = account.rfind(u'@'); at != std::u16string::npos) {
    return {account.substr(0, at), account.substr(at + 1)};
  }
  return {account, std::u16string(1, u'.')};
}

}  // namespace

CKSMSSQLEngineParameters::CKSMSSQLEngineParameters(std::u16string libraryName)
    : CKSServerEngineParameters(std::move(libraryName), kServerKind) {
  Error().SetInterfaceId(IID_IKSMSSQLEngineParameters2);
  InitTypeInfo(IID_IKSMSSQLEngineParameters2, static_cast<IKSMSSQLEngineParameters2*>(this));
}

CKSMSSQLEngineParameters::~CKSMSSQLEngineParameters() = default;

void* CKSMSSQLEngineParameters::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSMSSQLEngineParameters || iid == IID_IKSMSSQLEngineParameters2) {
    return static_cast<IKSMSSQLEngineParameters2*>(this);
  }
  return nullptr;
}

bool CKSMSSQLEngineParameters::SystemAuthenticationOn(BSTR server) {
  VARIANT_BOOL on = VARIANT_FALSE;
  return SUCCEEDED(get_WindowsAuthenticationMode(server, &on)) && on != VARIANT_FALSE;
}

HRESULT CKSMSSQLEngineParameters::get_AccountName(BSTR server, BSTR* account) {
  return ReadAccountName(server, account);
}

HRESULT CKSMSSQLEngineParameters::put_AccountName(BSTR server, BSTR account) {
  if (!account) return Error().Raise(E_INVALIDARG);
  if (SystemAuthenticationOn(server)) return Error().Raise(E_UNEXPECTED);
  return WriteAccountName(server, account);
}

// The password of an account of the system's authentication is not kept by the engine.
HRESULT CKSMSSQLEngineParameters::ChangePassword(BSTR server, BSTR oldPassword, BSTR newPassword) {
  if (!oldPassword || !newPassword) return Error().Raise(E_INVALIDARG);
  if (SystemAuthenticationOn(server)) return Error().Raise(E_UNEXPECTED);
  return ChangeServerPassword(server, oldPassword, newPassword);
}

HRESULT CKSMSSQLEngineParameters::get_WindowsAuthenticationMode(BSTR server, VARIANT_BOOL* on) {
  if (!on) return Error().Raise(E_POINTER);
  *on = VARIANT_FALSE;
  std::u16string name;
  const HRESULT hr = ValueName(server, u"_WindowsAuthenticationMode", name);
  return FAILED(hr) ? hr : GetFlag(Where::DataStoreKey, name.c_str(), on);
}

// The calling thread's own impersonation (a server thread acting for its client) is put back after the test, not
// dropped: the test's RevertToSelf alone would leave the thread acting as the server itself.
DWORD CKSMSSQLEngineParameters::TestLogon(const std::u16string& account, const std::u16string& password) {
  const AccountParts parts = SplitAccount(account);
  HANDLE token = nullptr;
  if (!LogonUserW(parts.user.c_str(), parts.domain.c_str(), password.c_str(), LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT,
                  &token)) {
    return GetLastError();
  }
  HANDLE previous = nullptr;
  const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &previous) != FALSE;
  DWORD error = 0;
  if (!ImpersonateLoggedOnUser(token)) error = GetLastError();
  RevertToSelf();
  if (impersonating) {
    SetThreadToken(nullptr, previous);
    CloseHandle(previous);
  }
  CloseHandle(token);
  return error;
}

HRESULT CKSMSSQLEngineParameters::SetWindowsAccount(BSTR server, BSTR account, BSTR password) {
  if (!account) return Error().Raise(E_POINTER);
  if (!*account) return Error().Raise(E_INVALIDARG);
  std::u16string modeName;
  HRESULT hr = ValueName(server, u"_WindowsAuthenticationMode", modeName);
  if (FAILED(hr)) return hr;
  KsSecretText secret(password);
  if (const DWORD error = TestLogon(std::u16string(account, SysStringLen(account)), secret.Get())) {
    Error().Raise(HRESULT_FROM_WIN32(error));
    Error().Raise(E_INVALIDARG, 1);
    return E_INVALIDARG;
  }
  // The stored form first: when it cannot be made, nothing is switched.
  std::vector<uint8_t> stored;
  hr = EncipherPassword(secret.Get(), stored);
  if (SUCCEEDED(hr)) hr = MakeContainer();
  if (SUCCEEDED(hr)) hr = PutNumber(Where::DataStoreKey, modeName.c_str(), 1);
  if (SUCCEEDED(hr)) hr = WriteAccountName(server, account);
  if (SUCCEEDED(hr)) hr = WriteStoredPassword(server, stored);
  KsWipe(stored);
  return hr;
}

HRESULT CKSMSSQLEngineParameters::get_WindowsAccount(BSTR server, BSTR* account) {
  if (!account) return Error().Raise(E_POINTER);
  *account = nullptr;
  VARIANT_BOOL on = VARIANT_FALSE;
  const HRESULT hr = get_WindowsAuthenticationMode(server, &on);
  if (FAILED(hr)) return hr;
  if (on == VARIANT_FALSE) return Error().Raise(E_UNEXPECTED);
  return ReadAccountName(server, account);
}
