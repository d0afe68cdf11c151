#include "KsWriteAccess.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/CallSecurity.h>
#include <Security/Access.h>
#include <Security/Accounts.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>

#include <string>
#include <vector>

namespace {

constexpr std::u16string_view kLocalSystem = u"S-1-5-18";
constexpr std::u16string_view kAdministrators = u"S-1-5-32-544";
constexpr DWORD kNameLength = 256;

std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD needed = 0;
  GetTokenInformation(token, kind, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (!needed || !GetTokenInformation(token, kind, buffer.data(), needed, &needed)) return {};
  return buffer;
}

std::u16string SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return {};
  std::u16string result(text);
  LocalFree(text);
  return result;
}

std::u16string TokenUserText(HANDLE token) {
  std::vector<BYTE> user = TokenInformation(token, TokenUser);
  return user.empty() ? std::u16string() : SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
}

bool HasEnabledGroup(HANDLE token, std::u16string_view group) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(std::u16string(group).c_str(), &sid)) return false;
  BOOL member = FALSE;
  const bool asked = CheckTokenMembership(token, sid, &member) != FALSE;
  LocalFree(sid);
  return asked && member;
}

// The caller's token: the thread's own impersonation (a thread already acting for its client keeps doing so),
// else the client's through impersonation reverted at once. Null when the caller cannot be told: never the
// server's own identity in its place.
HANDLE CallerToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  if (GetLastError() != ERROR_NO_TOKEN || FAILED(CoImpersonateClient())) return nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) token = nullptr;
  CoRevertToSelf();
  return token;
}

std::u16string ProcessUserText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::u16string text = TokenUserText(token);
  CloseHandle(token);
  return text;
}

std::u16string AccountName(const std::u16string& sidText) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(sidText.c_str(), &sid)) return sidText;
  OLECHAR name[kNameLength] = {};
  OLECHAR domain[kNameLength] = {};
  DWORD nameSize = kNameLength;
  DWORD domainSize = kNameLength;
  SID_NAME_USE use = SidTypeUnknown;
  const bool found = LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) != FALSE;
  LocalFree(sid);
  return found ? std::u16string(name) : sidText;
}

}  // namespace

HRESULT KsCheckUserDatabaseWriter() {
  HANDLE token = CallerToken();
  std::u16string caller;
  bool allowed = false;
  if (token) {
    caller = TokenUserText(token);
    allowed = !caller.empty() &&
              (caller == ProcessUserText() || caller == kLocalSystem || HasEnabledGroup(token, kAdministrators));
    CloseHandle(token);
  }
  if (allowed) return S_OK;
  const std::u16string text = u"Only the server's administrators may change the user database" +
                              (caller.empty() ? std::u16string(u".") : u" ('" + AccountName(caller) + u"' is none).");
  return CvSetErrorInfo(E_ACCESSDENIED, u"UserDatabase", text.c_str());
}
