// The platform's token and impersonation calls over AccessToken, the handle table and ThreadIdentity. No exception
// leaves them: an allocation failure becomes ERROR_NOT_ENOUGH_MEMORY.
#include "AccountNames.h"
#include "SecurityCalls.h"
#include "ThreadIdentity.h"
#include "TokenFactory.h"

#include <Base/Errors.h>
#include <Security/Token.h>
#include <Sync/Thread.h>

#include <cstring>

using namespace cvsec;

namespace {

DWORD MapTokenAccess(DWORD desired) {
  if (desired & (MAXIMUM_ALLOWED | GENERIC_ALL)) desired |= TOKEN_ALL_ACCESS;
  if (desired & GENERIC_READ) desired |= TOKEN_READ;
  if (desired & GENERIC_WRITE) desired |= STANDARD_RIGHTS_WRITE | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS |
                                          TOKEN_ADJUST_DEFAULT;
  if (desired & GENERIC_EXECUTE) desired |= STANDARD_RIGHTS_EXECUTE | TOKEN_IMPERSONATE;
  return desired & TOKEN_ALL_ACCESS;
}

BOOL HandOut(std::shared_ptr<AccessToken> token, DWORD desired, HANDLE* out) {
  *out = CvInsertHandle(std::move(token), MapTokenAccess(desired));
  return *out ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

bool IsCallingThread(HANDLE thread) { return thread == GetCurrentThread(); }

BOOL Impersonate(std::shared_ptr<AccessToken> token) {
  const DWORD error = SetThreadImpersonation(std::move(token));
  return error ? Fail(error) : TRUE;
}

}  // namespace

namespace cvsec {
std::shared_ptr<AccessToken> ReferenceToken(HANDLE token, DWORD access) {
  return CvReferenceHandleAs<AccessToken>(token, CvObjectType::Token, access);
}
}  // namespace cvsec

extern "C" BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
  return Guarded([&]() -> BOOL {
    if (!token) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (process != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
    return HandOut(ProcessToken(), desiredAccess, token);
  });
}

extern "C" BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token) {
  return Guarded([&]() -> BOOL {
    if (!token) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (!IsCallingThread(thread)) return Fail(ERROR_INVALID_HANDLE);
    std::shared_ptr<AccessToken> own = ThreadImpersonation();
    if (!own) return Fail(ERROR_NO_TOKEN);
    if (own->Level() == SecurityAnonymous) return Fail(ERROR_CANT_OPEN_ANONYMOUS);
    return HandOut(std::move(own), desiredAccess, token);
  });
}

extern "C" BOOL DuplicateTokenEx(HANDLE existing, DWORD desiredAccess, void* attributes,
                                 SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, HANDLE* duplicate) {
  return Guarded([&]() -> BOOL {
    if (!duplicate) return Fail(ERROR_INVALID_PARAMETER);
    *duplicate = nullptr;
    if (level < SecurityAnonymous || level > SecurityDelegation || (type != TokenPrimary && type != TokenImpersonation)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    std::shared_ptr<AccessToken> source = ReferenceToken(existing, TOKEN_DUPLICATE);
    if (!source) return FALSE;
    // An impersonation token cannot be raised above its own level.
    if (source->TokenType() == TokenImpersonation && level > source->Level()) {
      return Fail(ERROR_BAD_IMPERSONATION_LEVEL);
    }
    const DWORD access = desiredAccess ? desiredAccess : TOKEN_ALL_ACCESS;
    return HandOut(source->Duplicate(type, type == TokenPrimary ? SecurityAnonymous : level), access, duplicate);
  });
}

extern "C" BOOL DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, HANDLE* duplicate) {
  return DuplicateTokenEx(existing, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, level, TokenImpersonation, duplicate);
}

extern "C" BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level) {
  return Guarded([&]() -> BOOL {
    if (level < SecurityAnonymous || level > SecurityDelegation) return Fail(ERROR_INVALID_PARAMETER);
    return Impersonate(ProcessToken()->Duplicate(TokenImpersonation, level));
  });
}

extern "C" BOOL ImpersonateLoggedOnUser(HANDLE token) {
  return Guarded([&]() -> BOOL {
    std::shared_ptr<AccessToken> source = ReferenceToken(token, TOKEN_QUERY | TOKEN_DUPLICATE);
    if (!source) return FALSE;
    if (source->TokenType() == TokenPrimary) source = source->Duplicate(TokenImpersonation, SecurityImpersonation);
    return Impersonate(std::move(source));
  });
}

extern "C" BOOL SetThreadToken(HANDLE* thread, HANDLE token) {
  return Guarded([&]() -> BOOL {
    if (thread && !IsCallingThread(*thread)) return Fail(ERROR_INVALID_HANDLE);
    if (!token) return Impersonate(nullptr);
    std::shared_ptr<AccessToken> source = ReferenceToken(token, TOKEN_IMPERSONATE);
    if (!source) return FALSE;
    if (source->TokenType() != TokenImpersonation) return Fail(ERROR_BAD_TOKEN_TYPE);
    return Impersonate(std::move(source));
  });
}

extern "C" BOOL RevertToSelf() {
  SetThreadImpersonation(nullptr);
  return TRUE;
}

extern "C" BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, ULONG* size) {
  return Guarded([&]() -> BOOL {
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    if (format != NameSamCompatible) return Fail(ERROR_NONE_MAPPED);
    std::optional<AccountName> account = NameOfSid(*OpenAccountStore(), EffectiveToken()->Identity().user.data());
    if (!account) return Fail(ERROR_NONE_MAPPED);
    const std::u16string text = account->domain + u"\\" + account->name;
    if (*size <= text.size() || !buffer) {
      *size = static_cast<ULONG>(text.size() + 1);
      return Fail(ERROR_MORE_DATA);
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(text.size());
    return TRUE;
  });
}

extern "C" BOOL CvCreateTokenForUid(uid_t uid, DWORD logonType, HANDLE* token) {
  return Guarded([&]() -> BOOL {
    if (!token) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    std::optional<LogonKind> logon = LogonKindOf(logonType);
    if (!logon) return Fail(ERROR_INVALID_LOGON_TYPE);
    std::optional<TokenContents> contents = ContentsForUid(*OpenAccountStore(), uid, *logon);
    if (!contents) return Fail(ERROR_NONE_MAPPED);
    auto made = std::make_shared<AccessToken>(std::move(*contents), TokenPrimary, SecurityAnonymous);
    return HandOut(std::move(made), TOKEN_ALL_ACCESS, token);
  });
}
