// StoreCounters: the engine's performance counters of one open data store, published through the platform's
// counters area as object "TW Quarrystore" with the store's name as the instance (one instance per Store of this
// process; several processes on one store each publish their own). A host that stops waits until they show no
// activity: "Snapshot" is non-zero while writes are in flight, and the other four grow with the work done.
//
//   Snapshot                                  commits being applied and backups being written, now
//   DB access - Logical Reads, compartments   read calls answered from the committed rows
//   DB access - Physical Writes, compartments rows written by commits (and maintenance that writes rows)
//   Snapshot - Physical Writes, KBytes        KiB of backups written
//   Page Cache - Updated compartments         commits made durable (each one changes what readers see)
//
// When the counters cannot be published (no state root, no room) the store works without them: a reader then
// finds none, which ends its wait at once. Thread-safe (the platform's atomic adds).
#pragma once

#include <Base/Types.h>

#include <memory>
#include <string>
#include <vector>

class CvCounterPublisher;

class StoreCounters {
 public:
  enum Counter : size_t { Snapshot, LogicalReads, PhysicalWrites, SnapshotKBytes, CacheUpdates };

  static const std::u16string& Object();
  // The counter names, in the order of Counter.
  static const std::vector<std::u16string>& Names();

  // instance: the store's name; characters the counter paths reserve ("\" "(" ")" "/") become '_'.
  explicit StoreCounters(const std::u16string& instance);
  ~StoreCounters();
  StoreCounters(const StoreCounters&) = delete;
  StoreCounters& operator=(const StoreCounters&) = delete;

  void Add(Counter counter, LONGLONG delta);

 private:
  std::unique_ptr<CvCounterPublisher> publisher_;
};
