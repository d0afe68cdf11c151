// The text, date and type utilities of CKSError: formatting into BSTRs, account names, the current date for
// query parameters and the VARIANT types of property type codes. Failures are raised on the error object.
#include "CKSError.h"

#include <Com/ComBase.h>
#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>

#include <cmath>
#include <string>

namespace {

constexpr size_t kMaxJoinedPath = 255;  // "%s\\%s" composed in 256 characters with the terminator

using TzConverter = BOOL (*)(const TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);

// Looked up once per process; a missing function is remembered as missing.
TzConverter FindTzConverter() {
  static const TzConverter converter = [] {
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, "TzSpecificLocalTimeToSystemTime") : nullptr;
    return reinterpret_cast<TzConverter>(reinterpret_cast<void*>(found));
  }();
  return converter;
}

struct PropertyType {
  LONG code;
  VARTYPE vt;
};

const PropertyType kPropertyTypes[] = {
    {1, VT_BSTR}, {2, VT_UI1},  {3, VT_I2},  {4, VT_I4},  {5, VT_R4},  {6, VT_R8},
    {7, VT_BOOL}, {8, VT_DATE}, {9, VT_CY}, {10, VT_ARRAY | VT_UI1}, {11, VT_ARRAY | VT_UI1}, {12, VT_ARRAY | VT_UI1},
};

BSTR AllocRange(const OLECHAR* begin, const OLECHAR* end) {
  return SysAllocStringLen(begin, static_cast<UINT>(end - begin));
}

}  // namespace

HRESULT CKSError::FormatString(const OLECHAR* format, BSTR* out, ...) {
  va_list args;
  va_start(args, out);
  HRESULT hr = FormatStringV(format, out, args);
  va_end(args);
  return hr;
}

HRESULT CKSError::FormatStringV(const OLECHAR* format, BSTR* out, va_list args) {
  if (!out) return Raise(E_POINTER);
  *out = nullptr;
  if (!format) return Raise(E_INVALIDARG);
  std::u16string text;
  va_list copy;
  va_copy(copy, args);
  int length = -1;
  HRESULT hr = CvComBoundary(
      [&] {
        length = CvFormatAppendV(text, format, copy);
        return S_OK;
      },
      E_OUTOFMEMORY);
  va_end(copy);
  if (FAILED(hr)) return Raise(hr);
  if (length < 0) return Raise(E_INVALIDARG);
  // The BSTR is exactly as long as the text, so its length prefix and its terminator agree.
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : Raise(E_OUTOFMEMORY);
}

BSTR CKSError::AllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  BSTR copy = SysAllocString(text);
  if (!copy) Raise(E_OUTOFMEMORY);
  return copy;
}

HRESULT CKSError::JoinPath(const OLECHAR* domain, const OLECHAR* user, BSTR* out) {
  if (!out) return Raise(E_POINTER);
  *out = nullptr;
  if (!domain || !user) return Raise(E_POINTER);
  if (wcslen(domain) + 1 + wcslen(user) > kMaxJoinedPath) return Raise(E_UNEXPECTED);
  std::u16string joined = std::u16string(domain) + u'\\' + user;
  *out = SysAllocStringLen(joined.data(), static_cast<UINT>(joined.size()));
  return *out ? S_OK : Raise(E_OUTOFMEMORY);
}

HRESULT CKSError::SplitUserName(const OLECHAR* account, BSTR* domain, BSTR* user) {
  if (!domain || !user) return Raise(E_POINTER);
  *domain = nullptr;
  *user = nullptr;
  if (!account) return Raise(E_POINTER);
  const OLECHAR* end = account + wcslen(account);
  const OLECHAR* slash = wcsrchr(account, u'\\');
  const OLECHAR* at = slash ? nullptr : wcsrchr(account, u'@');
  if (!slash && !at) return Raise(E_INVALIDARG);
  BStr d;
  d.Attach(slash ? AllocRange(account, slash) : AllocRange(at + 1, end));
  if (!d.Get()) return Raise(E_OUTOFMEMORY);
  BStr u;
  u.Attach(slash ? AllocRange(slash + 1, end) : AllocRange(account, at));
  if (!u.Get()) return Raise(E_OUTOFMEMORY);
  *domain = d.Detach();  // both handed to the caller
  *user = u.Detach();
  return S_OK;
}

HRESULT CKSError::GetCurrentDate(OLECHAR sign, LONG days, DATE* out) {
  if (!out) return Raise(E_POINTER);
  *out = 0;
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  DATE date = 0;
  if (!CvFileTimeToDate(now, &date)) return Raise(E_UNEXPECTED);
  if (sign == u'+') date += days;
  if (sign == u'-') date -= days;
  SYSTEMTIME local{};
  if (!CvDateToSystemTime(std::floor(date), &local)) return Raise(E_UNEXPECTED);
  SYSTEMTIME utc{};
  HRESULT hr = LocalTimeToSystemTime(&local, &utc);
  if (FAILED(hr)) return hr;
  if (!CvSystemTimeToDate(utc, out)) return Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSError::LocalTimeToSystemTime(const SYSTEMTIME* local, SYSTEMTIME* utc) {
  if (!utc || !local) return Raise(E_POINTER);
  *utc = SYSTEMTIME{};
  if (TzConverter convert = FindTzConverter()) {
    return convert(nullptr, local, utc) ? S_OK : Raise(E_UNEXPECTED);
  }
  FILETIME localFile{};
  FILETIME utcFile{};
  if (!SystemTimeToFileTime(local, &localFile) || !LocalFileTimeToFileTime(&localFile, &utcFile) ||
      !FileTimeToSystemTime(&utcFile, utc)) {
    return Raise(HRESULT_FROM_WIN32(GetLastError()));
  }
  return S_OK;
}

HRESULT CKSError::PropertyTypeToVarType(LONG type, VARTYPE* vt) {
  if (!vt) return Raise(E_POINTER);
  for (const PropertyType& entry : kPropertyTypes) {
    if (entry.code == type) {
      *vt = entry.vt;
      return S_OK;
    }
  }
  *vt = VT_EMPTY;
  return Raise(DISP_E_BADVARTYPE);
}
