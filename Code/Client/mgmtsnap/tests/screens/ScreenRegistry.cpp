#include "ScreenRegistry.h"

#include <algorithm>

namespace {

std::vector<ScreenRegistry::Entry>& Registered() {
  static std::vector<ScreenRegistry::Entry> entries;
  return entries;
}

}  // namespace

ScreenRegistry::Add::Add(const char* name, Draw draw) { Registered().push_back({name, draw}); }

std::vector<ScreenRegistry::Entry> ScreenRegistry::Entries() {
  std::vector<Entry> entries = Registered();
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}
