#include "PgIdentifier.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

namespace {

constexpr size_t kMaxNameBytes = 63;

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool PgIsPlainName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxNameBytes || !IsLetter(name[0])) return false;
  for (char16_t c : name)
    if (!IsLetter(c) && !IsDigit(c)) return false;
  return true;
}

HRESULT PgQuoteName(const std::u16string& name, const char* what, std::string* out) {
  if (!out) return E_POINTER;
  if (!PgIsPlainName(name)) {
    const std::u16string shown = name.size() <= kMaxNameBytes ? u" \"" + name + u"\"" : std::u16string();
    const std::u16string text = u"The " + Utf8ToWide(what) + u" name" + shown +
                                u" is not allowed: a name starts with a letter or '_' and holds only letters, digits "
                                u"and '_', at most 63 of them.";
    return CvSetErrorInfo(E_INVALIDARG, u"Engine", text.c_str());
  }
  // The pattern admits no '"', so the quotes need no doubling inside.
  *out = "\"" + WideToUtf8(name) + "\"";
  return S_OK;
}
