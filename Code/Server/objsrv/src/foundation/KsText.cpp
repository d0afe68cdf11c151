#include "KsText.h"

#include "CKSError.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <string_view>

namespace {

bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\t'; }

}  // namespace

BSTR KsTrimBlanks(BSTR text) {
  if (!text) return nullptr;
  const OLECHAR* begin = text;
  const OLECHAR* const whole = text + SysStringLen(text);
  while (begin < whole && IsBlank(*begin)) ++begin;
  const OLECHAR* end = (begin < whole && *begin == 0) ? begin : whole;
  while (end > begin && IsBlank(end[-1])) --end;
  if (end > begin && end[-1] == u'.') --end;
  if (end == begin) return nullptr;
  if (begin == text && end == whole) return text;
  return SysAllocStringLen(begin, static_cast<UINT>(end - begin));
}

HRESULT KsIsNameInList(CKSError& error, const OLECHAR* name, const OLECHAR* list, int* inList) {
  if (!inList) return error.Raise(E_POINTER);
  *inList = 0;
  if (!name || !list) return error.Raise(E_INVALIDARG);
  std::u16string_view rest(list);
  while (!rest.empty()) {
    size_t star = rest.find(u'*');
    std::u16string_view token = rest.substr(0, star);
    // Empty tokens (two stars in a row) name nothing, as a token splitter skips them.
    if (!token.empty() && CvIEquals(token, name)) {
      *inList = 1;
      return S_OK;
    }
    if (star == std::u16string_view::npos) break;
    rest.remove_prefix(star + 1);
  }
  return S_OK;
}
