#include "KsNameRules.h"

#include <Base/WideString.h>

#include <string>
#include <string_view>

namespace edm {

namespace {

constexpr std::u16string_view kForbidden = u"\"*/:<>?\\|";

bool IsReservedBase(std::u16string_view base) {
  const std::u16string upper = CvToUpper(base);
  static const char16_t* const kFixed[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (const char16_t* fixed : kFixed) {
    if (upper == fixed) return true;
  }
  // COM1-COM9 and LPT1-LPT9.
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

}  // namespace

bool KsIsReservedDeviceName(const OLECHAR* name) {
  if (!name) return false;
  std::u16string_view base(name);
  base = base.substr(0, base.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  return IsReservedBase(base);
}

bool KsIsValidObjectName(const OLECHAR* name) {
  if (!name || !*name) return false;
  const std::u16string_view text(name);
  if (text.find_first_not_of(u' ') == std::u16string_view::npos) return false;
  if (text.front() == u' ' || text.back() == u' ') return false;
  if (text.front() == u'.' || text.back() == u'.') return false;
  for (char16_t c : text) {
    if (c < 0x20 || kForbidden.find(c) != std::u16string_view::npos) return false;
  }
  return !KsIsReservedDeviceName(name);
}

}  // namespace edm
