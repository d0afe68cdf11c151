// Sharded by address, so threads allocating task memory at once seldom wait for each other.
#include "LiveTaskBlocks.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace {

constexpr size_t kShards = 16;

struct Shard {
  mutable std::mutex mutex;  // guards blocks
  std::unordered_set<const void*> blocks;
};

// Made once and never destroyed: task memory may be freed by destructors that run after this file's statics.
Shard* Shards() {
  static Shard* const shards = new Shard[kShards];
  return shards;
}

// Blocks are 16-byte aligned: the bits above the alignment pick the shard.
Shard& ShardOf(const void* block) {
  return Shards()[(reinterpret_cast<uintptr_t>(block) >> 4) % kShards];
}

}  // namespace

LiveTaskBlocks& LiveTaskBlocks::Instance() {
  static LiveTaskBlocks instance;
  return instance;
}

void LiveTaskBlocks::Add(const void* block) {
  Shard& shard = ShardOf(block);
  std::lock_guard lock(shard.mutex);
  shard.blocks.insert(block);
}

void LiveTaskBlocks::Remove(const void* block) {
  Shard& shard = ShardOf(block);
  std::lock_guard lock(shard.mutex);
  shard.blocks.erase(block);
}

bool LiveTaskBlocks::Contains(const void* block) const {
  const Shard& shard = ShardOf(block);
  std::lock_guard lock(shard.mutex);
  return shard.blocks.count(block) != 0;
}
