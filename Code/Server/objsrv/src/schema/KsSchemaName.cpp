#include "KsSchemaName.h"

#include "CKSError.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <string_view>

#include <Base/WideString.h>

namespace {

constexpr size_t kMaxInternalNameLength = 255;

bool IsPlainNameCharacter(OLECHAR c) {
  return iswalnum(c) || c == u'!' || c == u'.' || c == u'?' || c == u'_';
}

// Whether text follows the rule; the scan keeps the closer of an open token and its count of alphanumerics.
bool FollowsSchemaNameRule(const OLECHAR* text) {
  OLECHAR closer = 0;
  int count = 0;
  for (const OLECHAR* p = text; *p; ++p) {
    const OLECHAR c = *p;
    if (closer) {
      if (c == closer) {
        if (count != 5 && count != 33) return false;
        closer = 0;
      } else if (!iswalnum(c) || ++count > 33) {
        return false;
      }
    } else if (c == u'*' || c == u'%') {
      closer = c == u'*' ? u'%' : u'*';
      count = 0;
    } else if (!IsPlainNameCharacter(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

HRESULT KsCheckSchemaName(CKSError& error, const OLECHAR* text) {
  if (!text) return error.Raise(E_INVALIDARG);
  return FollowsSchemaNameRule(text) ? S_OK : error.Raise(KSOM_E_INVALIDNAME, 0, text);
}

HRESULT KsMakeInternalName(CKSError& error, const OLECHAR* text, BSTR* out) {
  if (!text || !out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  std::u16string name;
  for (const OLECHAR* p = text; *p && name.size() < kMaxInternalNameLength; ++p) {
    const bool replaced = std::u16string_view(u" !#$&-.@").find(*p) != std::u16string_view::npos;
    name += replaced ? u'_' : *p;
  }
  if (name.empty()) return error.Raise(E_FAIL);
  *out = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}
