// The platform's account-name calls over AccountNames. No exception leaves them: an allocation failure becomes
// ERROR_NOT_ENOUGH_MEMORY.
#include "AccountNames.h"
#include "MachineSettings.h"

#include <Base/Errors.h>
#include <Security/Accounts.h>

#include <unistd.h>

#include <cstring>
#include <new>

using namespace cvsec;

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void CopyText(const std::u16string& text, WCHAR* out) {
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

template <typename Body>
BOOL Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Fail(ERROR_INVALID_FUNCTION);
  }
}

}  // namespace

extern "C" BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                                  LPDWORD domainLength, PSID_NAME_USE use) {
  return Guarded([&]() -> BOOL {
    if (!IsValidSid(sid)) return Fail(ERROR_INVALID_SID);
    if (!nameLength || !domainLength || !use) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsThisComputer(systemName)) return Fail(ERROR_BAD_NETPATH);
    std::unique_ptr<AccountStore> store;
    if (DWORD status = OpenAccountStore(&store); status != ERROR_SUCCESS) return Fail(status);
    std::optional<AccountName> found = NameOfSid(*store, sid);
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
    if (!IsThisComputer(systemName)) return Fail(ERROR_BAD_NETPATH);
    std::unique_ptr<AccountStore> store;
    if (DWORD status = OpenAccountStore(&store); status != ERROR_SUCCESS) return Fail(status);
    std::optional<AccountName> found = SidOfName(*store, accountName);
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
    std::unique_ptr<AccountStore> store;
    if (DWORD status = OpenAccountStore(&store); status != ERROR_SUCCESS) return Fail(status);
    const uid_t uid = geteuid();
    std::optional<UserAccount> user = store->UserById(uid);
    if (!user && uid != 0) return Fail(ERROR_NONE_MAPPED);
    const std::u16string name = user ? NameOfUser(*user).name : u"SYSTEM";
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (*size < needed || !buffer) {
      *size = needed;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    CopyText(name, buffer);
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
