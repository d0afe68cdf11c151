// The index on disk: one SQLite database with an FTS5 table (unicode61 tokenizer) of the indexed objects' file
// name, property text and text content, a table that ties each row to its data store and object ID, and the
// moment each data store's last complete run over its changed documents began. An object's row is replaced in one
// transaction, so after any crash an object is indexed whole or not at all.
// Thread-safe: one connection, used under a lock.
#pragma once

#include <Base/Guid.h>
#include <Base/Errors.h>
#include <Base/Types.h>

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

struct FtsDocument {
  std::u16string fileName;
  std::u16string properties;
  std::u16string content;
};

class FtsIndexStore {
 public:
  FtsIndexStore() = default;
  ~FtsIndexStore();
  FtsIndexStore(const FtsIndexStore&) = delete;
  FtsIndexStore& operator=(const FtsIndexStore&) = delete;

  // Opens (creating when missing) the database at path.
  HRESULT Open(const std::string& path);
  // The object's texts, replacing what the index held for it.
  HRESULT Put(const std::u16string& store, const GUID& id, const FtsDocument& document);
  // The object leaves the index (S_FALSE when it was not in it).
  HRESULT Remove(const std::u16string& store, const GUID& id);
  // The objects of store that match the FTS5 expression (bound, never part of the SQL), in the order they were
  // last indexed. An empty expression finds nothing.
  HRESULT Find(const std::u16string& store, const std::string& match, std::vector<GUID>* ids);
  // The moment the store's last complete run began: 0 when it had none (or it was forgotten).
  HRESULT LastRun(const std::u16string& store, DATE* started);
  // started (not 0) becomes the store's last run; 0 forgets it, so that the next run takes every document.
  HRESULT RecordRun(const std::u16string& store, DATE started);

 private:
  HRESULT Exec(const char* sql);
  HRESULT RemoveLocked(const std::string& store, const GUID& id, bool* removed);
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};
