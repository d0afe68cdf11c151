// The platform's account-name calls over AccountNames. No exception leaves them: an allocation failure becomes
// ERROR_NOT_ENOUGH_MEMORY. The user name is the calling thread's identity (its impersonation token's user).
#include "AccountNames.h"
#include "MachineSettings.h"
#include "SecurityCalls.h"
#include "ThreadIdentity.h"

#include <Base/Errors.h>
#include <Security/Accounts.h>

#include <cstring>

using namespace cvsec;

namespace {

void CopyText(const std::u16string& text, WCHAR* out) {
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

// Another computer is reached through remote calls; until they exist it answers as an unreachable server.
constexpr DWORD kOtherComputer = RPC_S_SERVER_UNAVAILABLE;

}  // namespace

extern "C" BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                                  LPDWORD domainLength, PSID_NAME_USE use) {
  return Guarded([&]() -> BOOL {
    if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
    if (!nameLength || !domainLength || !use) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsThisComputer(systemName)) return Fail(kOtherComputer);
    if (DWORD status = AccountStoreStatus(); status != ERROR_SUCCESS) return Fail(status);
    std::optional<AccountName> found = NameOfSid(*OpenAccountStore(), sid);
    if (!found) return Fail(ERROR_NONE_MAPPED);
    if (*nameLength <= found->name.size() || *domainLength <= found->domain.size() || !name || !domain) {
      *nameLength = static_cast<DWORD>(found->name.size() + 1);
      *domainLength = static_cast<DWORD>(found->domain.size() + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    CopyText(found->name, name);
    CopyText(found->domain, domain);
    *nameLength = static_cast<DWORD>(found->name.size());
    *domainLength = static_cast<DWORD>(found->domain.size());
    *use = found->use;
    return TRUE;
  });
}

extern "C" BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidLength,
                                   LPWSTR domain, LPDWORD domainLength, PSID_NAME_USE use) {
  return Guarded([&]() -> BOOL {
    if (!accountName || !sidLength || !domainLength || !use) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsThisComputer(systemName)) return Fail(kOtherComputer);
    if (DWORD status = AccountStoreStatus(); status != ERROR_SUCCESS) return Fail(status);
    std::optional<AccountName> found = SidOfName(*OpenAccountStore(), accountName);
    if (!found) return Fail(ERROR_NONE_MAPPED);
    if (*sidLength < found->sid.size() || *domainLength <= found->domain.size() || !sid || !domain) {
      *sidLength = static_cast<DWORD>(found->sid.size());
      *domainLength = static_cast<DWORD>(found->domain.size() + 1);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(sid, found->sid.data(), found->sid.size());
    CopyText(found->domain, domain);
    *sidLength = static_cast<DWORD>(found->sid.size());
    *domainLength = static_cast<DWORD>(found->domain.size());
    *use = found->use;
    return TRUE;
  });
}

extern "C" BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  return Guarded([&]() -> BOOL {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD status = AccountStoreStatus(); status != ERROR_SUCCESS) return Fail(status);
    std::optional<AccountName> user = NameOfSid(*OpenAccountStore(), EffectiveToken()->Identity().user.data());
    if (!user) return Fail(ERROR_NONE_MAPPED);
    const DWORD needed = static_cast<DWORD>(user->name.size() + 1);
    if (*size < needed || !buffer) {
      *size = needed;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    CopyText(user->name, buffer);
    *size = needed;
    return TRUE;
  });
}

extern "C" BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
  return Guarded([&]() -> BOOL {
    if (!size || format < ComputerNameNetBIOS || format >= ComputerNameMax) return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string name = ComputerNameOf(format);
    if (*size <= name.size() || !buffer) {
      *size = static_cast<DWORD>(name.size() + 1);
      return Fail(ERROR_MORE_DATA);
    }
    CopyText(name, buffer);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
  });
}

extern "C" BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (GetComputerNameExW(ComputerNameNetBIOS, buffer, size)) return TRUE;
  if (GetLastError() == ERROR_MORE_DATA) SetLastError(ERROR_BUFFER_OVERFLOW);
  return FALSE;
}
