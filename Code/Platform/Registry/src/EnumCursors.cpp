#include "EnumCursors.h"

EnumCursors& EnumCursors::Instance() {
  static EnumCursors* cursors = new EnumCursors;  // never destroyed: enumerations may run during process exit
  return *cursors;
}

bool EnumCursors::Take(const std::string& enumeration, DWORD index, const std::vector<uint64_t>& tokens,
                       EnumPosition* out) {
  std::lock_guard lock(mutex_);
  auto it = kept_.find(enumeration);
  if (it == kept_.end()) return false;
  auto& positions = it->second;
  for (auto p = positions.begin(); p != positions.end(); ++p) {
    if (p->tokens == tokens && (p->index == index || p->index + 1 == index)) {
      *out = std::move(*p);
      positions.erase(p);
      return true;
    }
  }
  return false;
}

void EnumCursors::Keep(const std::string& enumeration, EnumPosition position) {
  std::lock_guard lock(mutex_);
  if (kept_.size() >= kEnumerations && !kept_.count(enumeration)) kept_.clear();
  auto& positions = kept_[enumeration];
  positions.push_front(std::move(position));
  if (positions.size() > kPerEnumeration) positions.pop_back();
}
