#include "QueryMembers.h"

QueryMembers::QueryMembers(const std::vector<GUID>& ids) {
  ids_.reserve(ids.size());
  for (const GUID& id : ids) Add(id);
}

QueryMembers QueryMembers::OfDistinct(std::vector<GUID> ids) {
  QueryMembers members;
  members.ids_ = std::move(ids);
  members.indexed_ = members.ids_.empty();
  return members;
}

std::unordered_map<GUID, size_t>& QueryMembers::Index() const {
  if (!indexed_) {
    index_.reserve(ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i) index_.emplace(ids_[i], i);
    indexed_ = true;
  }
  return index_;
}

bool QueryMembers::PositionOf(const GUID& id, size_t* at) const {
  const auto& index = Index();
  auto it = index.find(id);
  if (it == index.end()) return false;
  *at = it->second;
  return true;
}

bool QueryMembers::Add(const GUID& id) {
  if (!Index().emplace(id, ids_.size()).second) return false;
  ids_.push_back(id);
  return true;
}

bool QueryMembers::Remove(const GUID& id) {
  auto& index = Index();
  auto it = index.find(id);
  if (it == index.end()) return false;
  size_t position = it->second;
  index.erase(it);
  ids_.erase(ids_.begin() + static_cast<ptrdiff_t>(position));
  for (size_t i = position; i < ids_.size(); ++i) index[ids_[i]] = i;
  return true;
}
