// The server's comment, the calling user's name, share names and local time.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Com/OleAuto.h>
#include <Directory/NetApi.h>
#include <Modules/Modules.h>
#include <Security/Token.h>

#include <string_view>
#include <vector>

namespace {

constexpr DWORD kFirstNameChars = 1024;
constexpr DWORD kShareNameType = 9;
constexpr std::u16string_view kShareNameRejects = u"\"/\\[]:|<>+=;,?*";

using NameValidator = NET_API_STATUS (*)(LPCWSTR server, LPCWSTR name, DWORD type, DWORD flags);

bool IsValidShareName(LPCWSTR name) {
  for (const char16_t* c = name; *c; ++c) {
    if ((*c >= 1 && *c <= 31) || kShareNameRejects.find(*c) != std::u16string_view::npos) return false;
  }
  return true;
}

}  // namespace

BSTR KsGetServerComment(LPCWSTR server) {
  LPBYTE buffer = nullptr;
  if (NetServerGetInfo(server, 101, &buffer) != NERR_Success) return nullptr;
  const auto* info = reinterpret_cast<const SERVER_INFO_101*>(buffer);
  BSTR comment = info->sv101_comment && *info->sv101_comment ? SysAllocString(info->sv101_comment) : nullptr;
  NetApiBufferFree(buffer);
  return comment;
}

HRESULT KsGetUserSamName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  std::vector<WCHAR> text(kFirstNameChars);
  ULONG size = kFirstNameChars;
  if (!GetUserNameExW(NameSamCompatible, text.data(), &size)) {
    if (GetLastError() != ERROR_MORE_DATA) return HRESULT_FROM_WIN32(GetLastError());
    text.assign(size + 1, u'\0');
    if (!GetUserNameExW(NameSamCompatible, text.data(), &size)) return HRESULT_FROM_WIN32(GetLastError());
  }
  *name = SysAllocString(text.data());
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT KsValidateShareName(LPCWSTR server, LPCWSTR shareName) {
  if (!shareName) return E_INVALIDARG;
  HMODULE netapi = LoadLibraryW(u"netapi32.dll");
  if (netapi) {
    auto validate = reinterpret_cast<NameValidator>(reinterpret_cast<void*>(GetProcAddress(netapi, "I_NetNameValidate")));
    const NET_API_STATUS answer = validate ? validate(server, shareName, kShareNameType, 0) : ERROR_CALL_NOT_IMPLEMENTED;
    FreeLibrary(netapi);
    if (answer != ERROR_CALL_NOT_IMPLEMENTED) return answer ? HRESULT_FROM_WIN32(answer) : S_OK;
  }
  return IsValidShareName(shareName) ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
}

DATE KsToolsVariantTimeToLocal(DATE utc) {
  SYSTEMTIME system{};
  FILETIME universal{}, local{};
  DATE result = utc;
  if (VariantTimeToSystemTime(utc, &system) && SystemTimeToFileTime(&system, &universal) &&
      FileTimeToLocalFileTime(&universal, &local) && FileTimeToSystemTime(&local, &system)) {
    SystemTimeToVariantTime(&system, &result);
  }
  return result;
}
