// The service's first look at the data stores it serves: for every data store whose document source is registered
// (kFtIndexSourcesKey) and reached on this computer, a filter run (CContentIndexingService::CatchUp), so that
// documents committed while the service was not running, not registered or not switched on are indexed without
// waiting for a further commit. Runs on a thread of its own beside the served classes.
#pragma once

#include <Base/Types.h>

#include <thread>

class FtIndexCatchUp {
 public:
  // Starts the runs; they end early, unrecorded, once stop is signalled.
  explicit FtIndexCatchUp(HANDLE stop);
  // Waits for the runs to end (signal stop first to cut them short).
  ~FtIndexCatchUp();
  FtIndexCatchUp(const FtIndexCatchUp&) = delete;
  FtIndexCatchUp& operator=(const FtIndexCatchUp&) = delete;

 private:
  static void RunAll(HANDLE stop);
  std::thread thread_;
};
