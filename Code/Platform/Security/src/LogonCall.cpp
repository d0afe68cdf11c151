// LogonUserW: the password check (PAM, or the test account file's hashes) and the token that follows.
#include "MachineSettings.h"
#include "PamCheck.h"
#include "PasswordHash.h"
#include "SecurityCalls.h"
#include "TokenFactory.h"

#include <Base/Utf.h>
#include <Security/Token.h>

using namespace cvsec;

namespace {

// Clear text is wiped when it goes.
struct Secret {
  std::string text;
  ~Secret() {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  }
};

DWORD CheckWithAccountFile(AccountStore& store, const std::string& user, const std::string& password) {
  std::optional<UserAccount> account = store.UserByName(user);
  if (!account) return ERROR_LOGON_FAILURE;
  const bool locked = !account->passwordHash.empty() && account->passwordHash[0] == '!';
  const std::string hash = locked ? account->passwordHash.substr(1) : account->passwordHash;
  if (!PasswordMatches(password, hash)) return ERROR_LOGON_FAILURE;
  return locked ? ERROR_ACCOUNT_DISABLED : ERROR_SUCCESS;
}

bool IsOwnDomain(LPCWSTR domain) {
  return !domain || !*domain || std::u16string_view(domain) == u"." || IsThisComputerName(domain);
}

}  // namespace

extern "C" BOOL LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD provider,
                           HANDLE* token) {
  return Guarded([&]() -> BOOL {
    if (!token) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    std::optional<LogonKind> logon = LogonKindOf(logonType);
    if (!user || !logon || provider != LOGON32_PROVIDER_DEFAULT) return Fail(ERROR_INVALID_PARAMETER);
    if (!*user || !IsOwnDomain(domain)) return Fail(ERROR_LOGON_FAILURE);
    const std::string name = WideToUtf8(user);
    Secret secret{password ? WideToUtf8(password) : std::string()};
    std::unique_ptr<AccountStore> store = OpenAccountStore();
    const DWORD checked =
        HasAccountFile() ? CheckWithAccountFile(*store, name, secret.text) : CheckWithPam(name, secret.text);
    if (checked) return Fail(checked);
    std::optional<UserAccount> account = store->UserByName(name);
    if (!account) return Fail(ERROR_LOGON_FAILURE);
    auto made = std::make_shared<AccessToken>(ContentsForUser(*store, *account, *logon), TokenPrimary,
                                              SecurityAnonymous);
    *token = CvInsertHandle(std::move(made), TOKEN_ALL_ACCESS);
    return *token ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
  });
}
