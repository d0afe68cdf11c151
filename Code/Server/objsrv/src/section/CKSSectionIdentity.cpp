// The account a section works for, and the switches to another one. Every switch needs the privileged-access key
// this process issued for the section; a log-on as a named account additionally needs a caller that runs under
// the server's own account (a log-on without a key is never allowed: nothing lets a section make its own key).
// The test form without a token enters one level of privileged mode; the test form with a token, the switch back
// a privileged scope makes to the token it kept, leaves one, so the mode ends with the outermost scope.
#include "CKSSection.h"

#include "CKSSecurity.h"
#include "KsConnectedUsers.h"
#include "KsModelIds.h"
#include "KsPrivilegedAccessKey.h"

#include <objsrv/KsomErrors.h>
#include <userdb/UserDatabaseProvider.h>

#include <ComRuntime/CallSecurity.h>
#include <Directory/DsApi.h>
#include <Security/Accounts.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <vector>

namespace {

constexpr size_t kMaxAccountText = 255;
// A principal name the directory could not convert (with its status), or could not be asked about (with the
// Windows error).
constexpr HRESULT kPrincipalNotConverted = CV_HR(0x800410E4);
constexpr HRESULT kPrincipalNotConvertible = CV_HR(0x800410E5);
// The directory's status for a name it does not know.
constexpr DWORD kNameNotFound = 2;

// The user SID of token, or empty.
std::vector<BYTE> TokenUserSid(HANDLE token) {
  std::vector<BYTE> buffer(1040);
  DWORD needed = 0;
  if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return {};
  auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
  const DWORD length = GetLengthSid(user->User.Sid);
  const BYTE* sid = static_cast<const BYTE*>(user->User.Sid);
  return std::vector<BYTE>(sid, sid + length);
}

// Whether the COM caller runs under the account of this process.
bool CallerIsServerAccount() {
  HANDLE processToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &processToken)) return false;
  std::vector<BYTE> own = TokenUserSid(processToken);
  CloseHandle(processToken);
  if (own.empty() || FAILED(CoImpersonateClient())) return false;
  HANDLE threadToken = nullptr;
  std::vector<BYTE> caller;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &threadToken)) {
    caller = TokenUserSid(threadToken);
    CloseHandle(threadToken);
  }
  CoRevertToSelf();
  return !caller.empty() && EqualSid(caller.data(), own.data());
}

}  // namespace

// ---- The identity and its check

HRESULT CKSSection::EstablishAndCheckIdentity(HANDLE token, BStr& domain, BStr& user) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = security_->EstablishIdentity(static_cast<IKSInternalSection*>(this), service.Get(), token, &domain, &user);
  if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
  ComPtr<IKSItem> item;
  if (FAILED(hr = CurrentContextItem(&item))) return hr;
  if (!item) return S_OK;  // a vault without a root context has no descriptor on it to refuse anyone
  DWORD mask = 0;
  hr = security_->GetEffectiveAccess(0, kKsOwnDescriptorKey, static_cast<IKSInternalSection*>(this), item.Get(), &mask);
  if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
  return (mask & (kKsRightView | kKsRightEdit)) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSSection::ReplaceLogonName(const BStr& domain, const BStr& user) {
  userName_ = BStr();
  if (logonCounted_) KsConnectedUserRelease(logonName_);
  logonCounted_ = false;
  if (usageEntered_) KsConnectedUserLeave(logonName_);
  usageEntered_ = false;
  BStr joined;
  HRESULT hr = Error().JoinPath(domain.Get() ? domain.Get() : u"", user.Get() ? user.Get() : u"", &joined);
  if (FAILED(hr)) return hr;
  logonName_ = std::move(joined);
  if (userDatabase_) {
    BStr refreshed;
    hr = userDatabase_->GetUserName(static_cast<IKSInternalSection*>(this), logonName_.Get(), &refreshed);
    if (FAILED(hr)) return Error().TakeOver(hr, userDatabase_.Get());
    userName_ = std::move(refreshed);
  }
  BStr entered = logonName_;
  if (FAILED(hr = KsConnectedUserEnter(entered))) return Error().Raise(hr);
  BStr counted = logonName_;
  if (FAILED(hr = KsConnectedUserAddRef(counted))) {
    KsConnectedUserLeave(logonName_);
    return Error().Raise(hr);
  }
  logonCounted_ = true;
  usageEntered_ = true;
  return S_OK;
}

HRESULT CKSSection::SwitchIdentity(HANDLE token, DWORD processId, BSTR key, bool testOnly, bool duplicate) {
  if (!key) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = KsCheckPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key))) return hr;
  if (duplicate && !token && processId == GetCurrentProcessId()) {
    if (!testOnly) return Error().Raise(E_INVALIDARG);
    return ChangePrivilegedMode(true);
  }
  // The test form with a token is how a privileged scope switches back to the token it kept: it leaves one level
  // (the mode ends with the outermost scope), whether or not the token then passes, so that a failed switch back
  // never leaves the section privileged.
  if (duplicate && testOnly && token && security_->PrivilegedModeLevels() > 0) {
    if (FAILED(hr = ChangePrivilegedMode(false))) return hr;
  }
  HANDLE own = token;
  bool duplicated = false;
  if (duplicate) {
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (!process) return Error().Raise(HRESULT_FROM_WIN32(GetLastError()));
    const BOOL copied = DuplicateHandle(process, token, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS);
    const DWORD error = GetLastError();
    CloseHandle(process);
    if (!copied) return Error().Raise(HRESULT_FROM_WIN32(error));
    duplicated = true;
  }
  BStr domain, user;
  hr = EstablishAndCheckIdentity(own, domain, user);
  if (duplicated) CloseHandle(own);  // the security part keeps a duplicate of its own
  if (FAILED(hr) || testOnly) return hr;
  return ReplaceLogonName(domain, user);
}

HRESULT CKSSection::ChangePrivilegedMode(bool enter) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = enter ? security_->EnterPrivilegedMode(service.Get()) : security_->LeavePrivilegedMode(service.Get());
  return FAILED(hr) ? Error().TakeOver(hr, SecurityObject()) : hr;
}

HRESULT CKSSection::SetIdentityFromProcessToken(HANDLE token, DWORD processId, BSTR key) {
  return SwitchIdentity(token, processId, key, false, true);
}

HRESULT CKSSection::TestIdentityFromProcessToken(HANDLE token, DWORD processId, BSTR key) {
  return SwitchIdentity(token, processId, key, true, true);
}

HRESULT CKSSection::SetIdentityFromToken(HANDLE token, BSTR key) {
  return SwitchIdentity(token, GetCurrentProcessId(), key, false, false);
}

HRESULT CKSSection::TestToken(HANDLE token, BSTR key) {
  if (!key) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = KsCheckPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key))) return hr;
  BStr domain, user;
  return EstablishAndCheckIdentity(token, domain, user);
}

// ---- What the section tells of its account

HRESULT CKSSection::GetLoginNameParts(BSTR* user, BSTR* domain) {
  if (user) *user = nullptr;
  if (domain) *domain = nullptr;
  if (!user || !domain) return Error().Raise(E_POINTER);
  if (!logonName_.Get()) return Error().Raise(E_FAIL);
  return Error().SplitUserName(logonName_.Get(), domain, user);
}

HRESULT CKSSection::DuplicateTokenToProcess(DWORD processId, HANDLE* token) {
  if (!token) return Error().Raise(E_POINTER);
  *token = nullptr;
  HANDLE own = security_ ? security_->Token() : nullptr;
  if (!own) return S_OK;
  HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
  if (!process) return Error().Raise(HRESULT_FROM_WIN32(GetLastError()));
  const BOOL copied = DuplicateHandle(GetCurrentProcess(), own, process, token, 0, FALSE, DUPLICATE_SAME_ACCESS);
  const DWORD error = GetLastError();
  CloseHandle(process);
  return copied ? S_OK : Error().Raise(HRESULT_FROM_WIN32(error));
}

HRESULT CKSSection::get_ProcessId(DWORD* processId) {
  if (!processId) return Error().Raise(E_INVALIDARG);
  *processId = GetCurrentProcessId();
  return S_OK;
}

HRESULT CKSSection::GetFullUserName(BSTR account, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (account) {
    if (!userDatabase_) return Error().Raise(E_FAIL);
    // The section's own user is asked for by the account it logged on with: its user name may be a work-list name
    // or the system account's short name, by neither of which the directory knows the account.
    const bool own = userName_.Get() && logonName_.Get() && userName_.View() == std::u16string_view(account);
    HRESULT hr = userDatabase_->GetDisplayName(own ? logonName_.Get() : account, name);
    return FAILED(hr) ? Error().TakeOver(hr, userDatabase_.Get()) : hr;
  }
  if (!logonName_.Get()) return Error().Raise(E_FAIL);
  *name = SysAllocString(logonName_.Get());
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Log-on as a named account

HRESULT CKSSection::LogonAs(BSTR user, BSTR domain, BSTR key) {
  if (!user || !*user || !domain || !*domain) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  // Without a key the section would have to make one itself, which nothing allows; with one, only the server's
  // own account may ask.
  if (!key || !CallerIsServerAccount()) return Error().Raise(E_ACCESSDENIED);
  if (FAILED(hr = KsCheckPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key))) return hr;
  BStr account;
  if (FAILED(hr = Error().JoinPath(domain, user, &account))) return hr;
  if (account.Length() > kMaxAccountText) return Error().Raise(E_UNEXPECTED);
  if (!userDatabase_) return Error().Raise(E_FAIL);
  SHORT locked = 0;
  BStr userName;
  hr = userDatabase_->CheckAccount(static_cast<IKSInternalSection*>(this), account.Get(), &locked, &userName);
  if (FAILED(hr)) return Error().TakeOver(hr, userDatabase_.Get());
  if (locked) return Error().Raise(KSOM_E_USER_LOCKED_CANNOTCONNECTTODATASTORE, 0, account.Get());
  if (FAILED(hr = security_->SetLogonAsNames(user, domain))) return Error().Raise(hr);
  // The identity stays the security part's token; the names it reports are the log-on-as account's.
  hr = SwitchIdentity(security_->Token(), GetCurrentProcessId(), key, false, false);
  if (FAILED(hr)) security_->SetLogonAsNames(nullptr, nullptr);
  return hr;
}

HRESULT CKSSection::GetLogonAsUser(LONG* active, BSTR* user, BSTR* domain) {
  if (user) *user = nullptr;
  if (domain) *domain = nullptr;
  if (!active) return Error().Raise(E_POINTER);
  *active = security_ && security_->IsLogonAs() ? 1 : 0;
  if (!*active) return S_OK;
  if (user && !(*user = SysAllocString(security_->LogonAsUser().Get()))) return Error().Raise(E_OUTOFMEMORY);
  if (domain && !(*domain = SysAllocString(security_->LogonAsDomain().Get()))) {
    if (user) {
      SysFreeString(*user);
      *user = nullptr;
    }
    return Error().Raise(E_OUTOFMEMORY);
  }
  return S_OK;
}

// A value of a user's entry in the user database; without a name, the section's own user.
HRESULT CKSSection::GetUserDatabaseValue(BSTR user, SHORT id, VARIANT* value) {
  if (!value) return Error().Raise(E_POINTER);
  VariantInit(value);
  const BSTR name = user ? user : userName_.Get();
  if (!name || !userDatabase_) return Error().Raise(E_FAIL);
  ComPtr<IICUserDB4> values;
  HRESULT hr = Error().Ask(userDatabase_.Get(), IID_IICUserDB4, values.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = values->GetUserValue(name, id, value);
  return FAILED(hr) ? Error().TakeOver(hr, values.Get()) : hr;
}

// ---- Log-on as the account of a user principal name

// The directory translates user@domain into DOMAIN\user. Without a directory (no domain to bind to) the
// computer's own accounts answer: user@<one of this computer's names> is that computer's user when such a user
// exists, and any other name is one the directory would not know.
HRESULT CKSSection::TranslatePrincipalName(BSTR principal, BSTR* user, BSTR* domain) {
  if (user) *user = nullptr;
  if (domain) *domain = nullptr;
  if (!user || !domain) return Error().Raise(E_POINTER);
  if (!principal || !*principal) return Error().Raise(E_INVALIDARG);
  std::u16string translated;
  HANDLE directory = nullptr;
  DWORD status = DsBindW(nullptr, nullptr, &directory);
  if (status == ERROR_SUCCESS) {
    DS_NAME_RESULTW* result = nullptr;
    const LPCWSTR names[1] = {principal};
    status = DsCrackNamesW(directory, DS_NAME_FLAG_EVAL_AT_DC, DS_USER_PRINCIPAL_NAME, DS_NT4_ACCOUNT_NAME, 1, names,
                           &result);
    DWORD itemStatus = 0;
    if (status == ERROR_SUCCESS && result && result->cItems == 1) {
      itemStatus = result->rItems[0].status;
      if (!itemStatus && result->rItems[0].pName) translated = result->rItems[0].pName;
    } else if (status == ERROR_SUCCESS) {
      itemStatus = kNameNotFound;
    }
    if (result) DsFreeNameResultW(result);
    DsUnBindW(&directory);
    if (status != ERROR_SUCCESS) return Error().Raise(kPrincipalNotConvertible, 0, static_cast<unsigned long>(status));
    if (itemStatus) return Error().Raise(kPrincipalNotConverted, 0, static_cast<unsigned long>(itemStatus));
  } else if (status == ERROR_NO_SUCH_DOMAIN) {
    const std::u16string_view name(principal);
    const size_t at = name.rfind(u'@');
    if (at == std::u16string_view::npos || at == 0 || at + 1 == name.size()) {
      return Error().Raise(kPrincipalNotConverted, 0, static_cast<unsigned long>(kNameNotFound));
    }
    const std::u16string account = std::u16string(name.substr(at + 1)) + u"\\" + std::u16string(name.substr(0, at));
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidLength = sizeof(sid);
    OLECHAR foundDomain[256];
    DWORD domainLength = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (!LookupAccountNameW(nullptr, account.c_str(), sid, &sidLength, foundDomain, &domainLength, &use) ||
        use != SidTypeUser) {
      return Error().Raise(kPrincipalNotConverted, 0, static_cast<unsigned long>(kNameNotFound));
    }
    translated = std::u16string(foundDomain) + u"\\" + std::u16string(name.substr(0, at));
  } else {
    return Error().Raise(kPrincipalNotConvertible, 0, static_cast<unsigned long>(status));
  }
  const size_t slash = translated.find(u'\\');
  if (slash == std::u16string::npos) return Error().Raise(E_UNEXPECTED);
  BStr userPart(translated.substr(slash + 1)), domainPart(translated.substr(0, slash));
  if (!userPart.Get() || !domainPart.Get()) return Error().Raise(E_OUTOFMEMORY);
  *user = userPart.Detach();
  *domain = domainPart.Detach();
  return S_OK;
}

HRESULT CKSSection::LogonAsPrincipal(BSTR principal, BSTR key) {
  BStr user, domain;
  HRESULT hr = TranslatePrincipalName(principal, &user, &domain);
  if (FAILED(hr)) return hr;
  return LogonAs(user.Get(), domain.Get(), key);
}
