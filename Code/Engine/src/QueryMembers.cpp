#include "QueryMembers.h"

QueryMembers::QueryMembers(const std::vector<GUID>& ids) {
  ids_.reserve(ids.size());
  for (const GUID& id : ids) Add(id);
}

bool QueryMembers::Add(const GUID& id) {
  if (!index_.emplace(id, ids_.size()).second) return false;
  ids_.push_back(id);
  return true;
}

bool QueryMembers::Remove(const GUID& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  size_t position = it->second;
  index_.erase(it);
  ids_.erase(ids_.begin() + static_cast<ptrdiff_t>(position));
  for (size_t i = position; i < ids_.size(); ++i) index_[ids_[i]] = i;
  return true;
}
