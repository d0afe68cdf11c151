#include "KsTextRules.h"

#include "CKSError.h"

#include <Base/WideString.h>

#include <string_view>

namespace edm {

namespace {

// In the order they are matched: a longer name before the one it begins with.
constexpr std::u16string_view kPlaceholders[] = {u"%CURRENTUSER%", u"%CURRENTDATETIME%", u"%CURRENTREALDATETIME%",
                                                 u"%CURRENTDATE%"};

HRESULT Fail(CKSError* error, HRESULT hr) { return error ? error->Raise(hr) : hr; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

HRESULT KsHasDynamicPlaceholder(CKSError* error, const OLECHAR* text, BOOL* found) {
  if (!found) return Fail(error, E_POINTER);
  *found = FALSE;
  if (!text) return S_OK;
  const std::u16string_view view(text);
  for (size_t at = view.find(u'%'); at != std::u16string_view::npos; at = view.find(u'%', at + 1)) {
    for (std::u16string_view placeholder : kPlaceholders) {
      if (EqualsIgnoringCase(view.substr(at, placeholder.size()), placeholder)) {
        *found = TRUE;
        return S_OK;
      }
    }
  }
  return S_OK;
}

HRESULT KsIsNameInList(CKSError* error, const OLECHAR* name, const OLECHAR* list, BOOL* found, BOOL* several) {
  if (!found) return Fail(error, E_POINTER);
  *found = FALSE;
  if (several) *several = FALSE;
  if (!name || !list) return Fail(error, E_INVALIDARG);
  const std::u16string_view wanted(name);
  std::u16string_view rest(list);
  int pieces = 0;
  while (!rest.empty()) {
    const size_t star = rest.find(u'*');
    const std::u16string_view piece = rest.substr(0, star);
    rest = star == std::u16string_view::npos ? std::u16string_view() : rest.substr(star + 1);
    if (piece.empty()) continue;
    ++pieces;
    if (EqualsIgnoringCase(piece, wanted)) *found = TRUE;
  }
  if (several) *several = pieces > 1 ? TRUE : FALSE;
  return S_OK;
}

}  // namespace edm
