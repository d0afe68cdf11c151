// QueryMembers: the ordered member list of an engine query: insertion order, no duplicates, positions close up
// after a removal. Not thread-safe.
#pragma once

#include <Base/Guid.h>

#include <unordered_map>
#include <vector>

class QueryMembers {
 public:
  QueryMembers() = default;
  explicit QueryMembers(const std::vector<GUID>& ids);

  // False when id was a member already.
  bool Add(const GUID& id);
  // False when id was not a member.
  bool Remove(const GUID& id);
  bool Contains(const GUID& id) const { return index_.count(id) != 0; }
  size_t Size() const { return ids_.size(); }
  const GUID& At(size_t i) const { return ids_[i]; }
  const std::vector<GUID>& Ids() const { return ids_; }

 private:
  std::vector<GUID> ids_;
  std::unordered_map<GUID, size_t> index_;  // id -> position in ids_
};
