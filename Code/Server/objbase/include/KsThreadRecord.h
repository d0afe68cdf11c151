// The record of the work a thread serves (an apartment of the vault server's pool, or a preload job), bound to the
// thread while it serves it. The owner (the pool or the preloader) keeps the record; the binding never owns it.
// Every kind of record starts with this header, which the object base reads.
#pragma once

#include <Base/Types.h>

#include <atomic>

struct IUnknown;

struct KsThreadRecord {
  // Strong client connections of the objects living in the thread (CKSBase's IExternalConnection), plus the
  // creation requests the pool has aimed at it and objects that count themselves; the pool picks the apartment
  // with the fewest.
  std::atomic<LONG> strongConnections{0};
  // The module object new model objects made in the thread are bound to (not owned); null: the process default.
  IUnknown* module = nullptr;
};

// Binds the calling thread to record (null unbinds).
void KsSetThreadRecord(KsThreadRecord* record);
// The calling thread's record, or null (a thread that never bound one).
KsThreadRecord* KsGetThreadRecord();

// Binds a record for the life of a scope, on every path out of it.
class KsThreadRecordBinding {
 public:
  explicit KsThreadRecordBinding(KsThreadRecord* record) { KsSetThreadRecord(record); }
  ~KsThreadRecordBinding() { KsSetThreadRecord(nullptr); }
  KsThreadRecordBinding(const KsThreadRecordBinding&) = delete;
  KsThreadRecordBinding& operator=(const KsThreadRecordBinding&) = delete;
};
