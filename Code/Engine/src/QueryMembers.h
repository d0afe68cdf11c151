// QueryMembers: the ordered member list of an engine query: insertion order, no duplicates, positions close up
// after a removal. The lookup table by ID is built on the first lookup, so that a list made from IDs known to
// be distinct (an index lookup, the list of all items) costs no more than the copy of the IDs. Not thread-safe
// (not even for concurrent const calls).
#pragma once

#include <Base/Guid.h>

#include <unordered_map>
#include <vector>

class QueryMembers {
 public:
  QueryMembers() = default;
  // The IDs with their duplicates dropped (at their later places).
  explicit QueryMembers(const std::vector<GUID>& ids);
  // IDs that hold no duplicates, taken as they are.
  static QueryMembers OfDistinct(std::vector<GUID> ids);

  // False when id was a member already.
  bool Add(const GUID& id);
  // False when id was not a member.
  bool Remove(const GUID& id);
  bool Contains(const GUID& id) const { return Index().count(id) != 0; }
  // The position of id (false when it is no member).
  bool PositionOf(const GUID& id, size_t* at) const;
  size_t Size() const { return ids_.size(); }
  const GUID& At(size_t i) const { return ids_[i]; }
  const std::vector<GUID>& Ids() const { return ids_; }

 private:
  // id -> position in ids_, built when first needed.
  std::unordered_map<GUID, size_t>& Index() const;

  std::vector<GUID> ids_;
  mutable std::unordered_map<GUID, size_t> index_;
  mutable bool indexed_ = true;  // index_ holds every member
};
