#include "KsSchemaName.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <cwctype>
#include <string>

namespace {

constexpr size_t kClassTokenLength = 5;  // "class"
constexpr size_t kIdTokenLength = 33;     // "X" and 32 hexadecimal digits
constexpr size_t kInternalNameLimit = 255;

bool IsAlphanumeric(OLECHAR c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; }

bool IsNameMark(OLECHAR c) { return c == u'!' || c == u'.' || c == u'?' || c == u'_'; }

// The closer of a token opened by c, or 0 when c opens none.
OLECHAR TokenCloser(OLECHAR c) {
  if (c == u'*') return u'%';
  if (c == u'%') return u'*';
  return 0;
}

bool IsReplacedInInternalName(OLECHAR c) {
  return c == u' ' || c == u'!' || c == u'#' || c == u'$' || c == u'&' || c == u'-' || c == u'.' || c == u'@';
}

}  // namespace

HRESULT KsCheckSchemaName(const OLECHAR* text) {
  if (!text) return E_INVALIDARG;
  OLECHAR closer = 0;  // inside a token: the character that must close it
  size_t tokenLength = 0;
  for (const OLECHAR* p = text; *p; ++p) {
    if (closer) {
      if (IsAlphanumeric(*p)) {
        if (++tokenLength > kIdTokenLength) return KSOM_E_INVALIDNAME;
        continue;
      }
      if (*p != closer || (tokenLength != kClassTokenLength && tokenLength != kIdTokenLength)) {
        return KSOM_E_INVALIDNAME;
      }
      closer = 0;
      continue;
    }
    if (OLECHAR opened = TokenCloser(*p)) {
      closer = opened;
      tokenLength = 0;
    } else if (!IsAlphanumeric(*p) && !IsNameMark(*p)) {
      return KSOM_E_INVALIDNAME;
    }
  }
  return S_OK;
}

HRESULT KsMakeInternalName(const OLECHAR* text, BSTR* out) {
  if (!text || !out) return E_INVALIDARG;
  *out = nullptr;
  std::u16string name;
  for (const OLECHAR* p = text; *p && name.size() < kInternalNameLimit; ++p) {
    name += IsReplacedInInternalName(*p) ? u'_' : *p;
  }
  if (name.empty()) return E_FAIL;
  *out = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}
