// A write transaction over the hives behind a set of keys, for changes that must land whole or not at all (an
// import file, deleting every value of a key).
//
// Enlist(key) begins a write transaction in each writable hive behind key (HKEY_CLASSES_ROOT: the user's and the
// machine's) and keeps it, with the hive's lock, until Commit() or destruction. Meanwhile every registry call of
// this thread to those hives is part of it (a failed call undoes only its own part), other threads' calls to those
// hives wait for it to end, and other processes' writes wait on the busy timeout as for any writer. Destruction
// without Commit(), or the death of the process, leaves each hive as it was before Enlist.
//
// Each hive commits on its own (SQLite's write-ahead log gives no commit across files): a change confined to one
// hive is all-or-nothing; one spread over two hives could be cut between their commits.
//
// One thread uses an object; the thread must not wait for another thread that uses the registry while it holds
// one (that thread would wait for it in turn).
#pragma once

#include <Base/Export.h>
#include <Registry/Registry.h>

#include <memory>

CV_BEGIN_EXPORTS

class RegistryTransaction {
 public:
  RegistryTransaction();
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // Adds the hives behind key (a handle or a predefined key; HKEY_USERS itself has none, its subkeys do).
  // Read-only hives are left out: writes there fail anyway. Enlisting a hive twice does nothing.
  LSTATUS Enlist(HKEY key);
  // Commits every hive in the order enlisted and ends the transaction; on a failure the hives not yet committed
  // are rolled back and the failure returned.
  LSTATUS Commit();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

CV_END_EXPORTS
