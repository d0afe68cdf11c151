#include "KsHResultNames.h"

#include <algorithm>
#include <vector>

namespace {

const std::vector<KsHResultName>& SortedNames() {
  // A function-local static: its initialisation runs once even under concurrent first calls.
  static const std::vector<KsHResultName> sorted = [] {
    size_t count = 0;
    const KsHResultName* records = KsHResultNameRecords(&count);
    std::vector<KsHResultName> names(records, records + count);
    std::sort(names.begin(), names.end(),
              [](const KsHResultName& a, const KsHResultName& b) { return a.code < b.code; });
    return names;
  }();
  return sorted;
}

}  // namespace

const char16_t* KsFindHResultName(HRESULT code) {
  const std::vector<KsHResultName>& names = SortedNames();
  const LONG key = static_cast<LONG>(code);
  auto it = std::lower_bound(names.begin(), names.end(), key,
                             [](const KsHResultName& record, LONG value) { return record.code < value; });
  return it != names.end() && it->code == key ? it->name : nullptr;
}
