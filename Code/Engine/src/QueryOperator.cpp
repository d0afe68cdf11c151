#include "QueryOperator.h"

#include "QueryCriterion.h"

#include <Base/WideString.h>

#include <string>

bool QueryOperator::IsValid(ULONG code) { return code >= 1 && code <= 15; }

bool QueryOperator::Meets(ULONG code, const StoreValue& value, const VARIANT& operand) {
  return QueryCriterion(code, operand).Meets(value);
}

bool QueryOperator::Holds(ULONG code, const std::vector<StoreValue>& values, const VARIANT& operand) {
  return QueryCriterion(code, operand).Holds(values);
}

bool QueryOperator::WildcardMatch(std::u16string_view text, std::u16string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::u16string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      bool escaped = pattern[p] == u'\\' && p + 1 < pattern.size();
      char16_t want = escaped ? pattern[p + 1] : pattern[p];
      if ((!escaped && want == u'?') || towupper(want) == towupper(text[t])) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (starP == std::u16string_view::npos) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}
