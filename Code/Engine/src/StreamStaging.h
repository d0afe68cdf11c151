// StreamStaging: the content-stream changes of one transaction, kept beside the committed files until the
// transaction's rows are durable.
//
// A stream opened for writing is a staged copy "<stream root>/~staging/<pid>-<serial>" of the committed file (or
// a new empty one); reads inside the transaction see the staged file, others the committed one. A commit (or an
// intermediate commit) records the steps that publish the transaction (StoreCommitHook::Steps: remove the
// streams it removed, rename each staged file over its committed one, remove the folders of purged items) with its rows, then runs them; an abort
// deletes the staged files. A crash after the commit leaves the steps to the next open of the database; a
// crash before it leaves the committed content and staged files nobody lists, which SweepAbandoned removes
// when the data store is next opened (a staged file that a recorded step names is committed content: it stays).
// Thread-safe (one mutex).
#pragma once

#include "Store.h"
#include "StreamFolder.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

class StreamStaging : public StoreCommitHook {
 public:
  explicit StreamStaging(StreamFolder folder) : folder_(std::move(folder)) {}
  // The staging of transaction t (created on first use, kept by its coordinating transaction).
  static StreamStaging& Of(StoreTransaction& t, const std::string& streamRoot);

  // The file a read inside the transaction sees; STG_E_PATHNOTFOUND (with error information) when the
  // transaction removed the stream or neither a staged nor a committed file exists.
  HRESULT ReadPath(const GUID& id, const std::u16string& name, std::string* path);
  // The staged file of the stream, made on first use as a copy of `from` (default: the committed file, when
  // there is one).
  HRESULT StagedPath(const GUID& id, const std::u16string& name, std::string* path, const std::string* from = nullptr);
  // Removal at commit of one stream (STG_E_PATHNOTFOUND when it is not there) or of all of the item's streams.
  HRESULT Remove(const GUID& id, const std::u16string& name);
  void RemoveAll(const GUID& id);
  // Removal at commit of the item's whole folder, markers included (a purged item leaves nothing on disk).
  void RemoveFolder(const GUID& id);
  // The item's stream names as the transaction sees them.
  std::set<std::u16string> Names(const GUID& id);

  HRESULT Steps(std::vector<StoreFileStep>* out) override;
  void Published() override;
  void Drop() override;

  // Removes the staged files of processes that no longer run under the stream root, except those that a file
  // step recorded in the store still names.
  static void SweepAbandoned(const std::string& streamRoot, Store& store);

 private:
  using Key = std::tuple<GUID, std::u16string>;
  bool IsRemoved(const GUID& id, const std::u16string& name) const;  // under mutex_

  const StreamFolder folder_;
  std::mutex mutex_;
  std::map<Key, std::string> staged_;  // guarded by mutex_
  std::set<Key> removed_;              // guarded by mutex_
  std::set<GUID> removedItems_;        // guarded by mutex_
  std::set<GUID> removedFolders_;      // guarded by mutex_
};
