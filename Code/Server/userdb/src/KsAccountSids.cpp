#include "KsAccountSids.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Security/Accounts.h>

std::u16string KsSidText(const std::vector<uint8_t>& sid) {
  if (sid.empty()) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<uint8_t*>(sid.data()), &text) || !text) return {};
  std::u16string result(text);
  LocalFree(text);
  return result;
}

std::u16string KsAccountSidText(const std::u16string& name) {
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidLength = sizeof(sid);
  WCHAR domain[256] = {};
  DWORD domainLength = 256;
  SID_NAME_USE use = SidTypeUnknown;
  if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sidLength, domain, &domainLength, &use)) return {};
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text) || !text) return {};
  std::u16string result(text);
  LocalFree(text);
  return result;
}

bool KsIsSidText(std::u16string_view key) { return key.size() > 4 && key.substr(0, 4) == u"S-1-"; }

HRESULT KsAccountOfSid(const std::u16string& text, std::u16string* name, SID_NAME_USE* use) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text.c_str(), &sid)) return HRESULT_FROM_WIN32(GetLastError());
  WCHAR account[UNLEN + 1] = {};
  DWORD accountLength = UNLEN + 1;
  WCHAR domain[256] = {};
  DWORD domainLength = 256;
  const BOOL found = LookupAccountSidW(nullptr, sid, account, &accountLength, domain, &domainLength, use);
  const DWORD error = found ? ERROR_SUCCESS : GetLastError();
  LocalFree(sid);
  if (!found) return HRESULT_FROM_WIN32(error);
  *name = account;
  return S_OK;
}

LONG KsGroupNumber(const cvsec::DirectoryGroup& group) {
  if (!group.builtin || group.sid.empty()) return static_cast<LONG>(group.gid);
  PSID sid = const_cast<uint8_t*>(group.sid.data());
  return -static_cast<LONG>(*GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1));
}
