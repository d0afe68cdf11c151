// The record of the work a server thread does, bound to the thread while it does it: an apartment of the pool,
// or the load thread of a data store. Objects made on the thread count their clients' strong connections into
// it, which is how the pool tells busy apartments from idle ones. The binding never owns the record.
#pragma once

#include <atomic>

struct KsThreadRecord {
  std::atomic<int> load{0};  // strong connections on objects of this thread, plus creation requests aimed at it
};

// Binds the calling thread to record (null unbinds).
void KsSetThreadRecord(KsThreadRecord* record);
// The calling thread's record, or null.
KsThreadRecord* KsGetThreadRecord();
