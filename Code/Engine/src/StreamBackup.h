// StreamBackup: a data store's content streams in its backup, and back from it.
//
// A backup's streams sit beside its database file, in the folder "<database file name>.streams", laid out as the
// stream root is (StreamFolder.h; the root's own "~" folders, staging and the like, are left out). They are the
// streams the database copy knows: Freeze runs while the store's commits are held, right where the database copy
// takes its snapshot, and hard-links every committed stream file into a private folder under the stream root, with
// the file steps of commits not yet published applied to it. Committed stream files are never changed in place (a
// commit renames a staged copy over them), so a link keeps the committed bytes while clients go on committing, and
// CopyTo then copies them into the backup without holding anybody up. Where the file system cannot link, the file
// is copied under the hold instead.
//
// A restore copies a backup's streams into a new folder beside the stream root (Stage) and, once the database is
// in place, moves each of them over the root's file of the same name (PutInPlace: renames on one file system). The
// root's other files stay: streams of items the restored database does not know are orphans, which content-stream
// recovery moves away, and the database's own file steps (run as it is opened) keep the files they name. A failure
// before PutInPlace leaves the root as it was.
//
// Errors: HRESULTs with error information: a full disk -> STG_E_MEDIUMFULL, other file failures ->
// KSCI_E_FILE_ERROR. Not thread-safe (one backup or restore per object).
#pragma once

#include "Store.h"

class DataServerProgress;

#include <Base/Errors.h>

#include <string>
#include <vector>

// Test seam: called by Freeze once the committed files are linked, before the pending steps are applied (null:
// none). Tests run a pending step there, as its commit's thread may.
void StreamBackupSetLinkedProbe(void (*probe)());

class StreamBackup {
 public:
  // root: the live stream root of the data store.
  explicit StreamBackup(std::string root);
  ~StreamBackup();  // removes the private folder of linked files
  StreamBackup(const StreamBackup&) = delete;
  StreamBackup& operator=(const StreamBackup&) = delete;

  // Whether the data store has a stream root (else there is nothing to back up).
  bool HasRoot() const { return !root_.empty(); }

  // The folder of the streams that go with the backup database file database.
  static std::string FolderFor(const std::string& database);
  // The streams folder of a backup in folder for the database file database: FolderFor(database) when present,
  // else the only "*.streams" folder there; empty when the backup holds no streams.
  static std::string FolderIn(const std::string& folder, const std::string& database);

  // Under the store's commit hold: links the committed streams (pending holds the file steps recorded and not yet
  // run, in their order) into the private folder.
  HRESULT Freeze(const std::vector<StoreFileStep>& pending);
  // Copies what Freeze linked into target, replaced whole: written beside it first, flushed, then renamed. progress
  // (may be null) is told the files copied of all, so the copy shows as it goes; KSCI_E_ABORTED when it asked to
  // stop (target then unchanged).
  HRESULT CopyTo(const std::string& target, DataServerProgress* progress = nullptr) const;

  // Copies the backup's streams in source into a new folder beside root (its path into *staged). progress (may be
  // null) is told the files copied of all and of after steps that follow the copy (the rest of a restore), so that
  // a restore shows as it goes; *files (may be null) takes how many files were copied.
  static HRESULT Stage(const std::string& source, const std::string& root, std::string* staged,
                       DataServerProgress* progress = nullptr, long after = 0, long* files = nullptr);
  // Moves every file of staged over root's file of the same name, then removes staged.
  static HRESULT PutInPlace(const std::string& staged, const std::string& root);
  // Removes a staged folder that is not to be used.
  static void Discard(const std::string& staged);

 private:
  HRESULT LinkTree();
  HRESULT Apply(const StoreFileStep& step);

  std::string root_;
  std::string frozen_;  // the private folder under root_, empty until Freeze
};
