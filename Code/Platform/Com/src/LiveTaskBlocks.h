// The task memory blocks alive in the process (internal to Com), so that the task allocator can tell its own
// blocks from any other pointer without reading memory it may not own.
#pragma once

class LiveTaskBlocks {
 public:
  static LiveTaskBlocks& Instance();

  void Add(const void* block);
  void Remove(const void* block);
  bool Contains(const void* block) const;
};
