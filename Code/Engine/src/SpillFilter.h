// SpillFilter: which keys may have rows in a change set's spill, so that a lookup of a key that has none skips the
// query of the spill's database. A bulk creation asks the spill mostly about items it has just made (never
// spilled) and about the folder it fills (spilled): without it, each of those asks is a query.
//
// A Bloom filter that grows in stages: when the newest stage holds as many keys as it was sized for, a stage twice
// its size takes the keys that follow; a key may be in any stage. It never answers "no" for a key that was added;
// it answers "maybe" for some keys that were not (and for keys whose rows are gone: nothing is ever taken out),
// which costs only the query it would have made anyway. 1.5 to 3 bytes per key, so the spill's rows stay on disk.
//
// Keys are the field a lookup is keyed by (an item's own row, the item of attribute rows, an item and name key
// together, a link's parent, child or link object), so that an ID spilled as a parent does not answer "maybe" for
// its links as a child.
#pragma once

#include <Base/Guid.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SpillFilter {
 public:
  // PurgedItem: an item row that says "purged" (checked for every link a read returns).
  enum class Field : uint8_t { Item, PurgedItem, AttributeItem, AttributeName, Parent, Child, LinkObject };

  // `firstKeys`: the keys the first stage is sized for (tests make it small to reach the later stages).
  explicit SpillFilter(size_t firstKeys = 8192);

  void Add(Field field, const GUID& id);
  void AddName(const GUID& item, const std::u16string& key);
  // false: nothing was ever added for the key.
  bool MayHold(Field field, const GUID& id) const;
  bool MayHoldName(const GUID& item, const std::u16string& key) const;

  size_t Stages() const { return stages_.size(); }

  // A well-mixed 64-bit hash of an ID (also used by the spill to place items in its cache).
  static uint64_t HashId(const GUID& id);

 private:
  struct Hash {
    uint64_t a, b;  // probes at a, a + b, a + 2b, ...
  };
  struct Stage {
    std::vector<uint64_t> words;
    uint64_t mask = 0;  // bits - 1 (a power of two)
    size_t capacity = 0, keys = 0;
  };
  static Hash Of(Field field, const GUID& id, uint64_t extra = 0);
  static bool Holds(const Stage& stage, const Hash& h);
  void Add(const Hash& h);
  bool MayHold(const Hash& h) const;
  void AddStage(size_t capacity);

  std::vector<Stage> stages_;
};
