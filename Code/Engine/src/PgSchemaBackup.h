// PgSchemaBackup: backups of a data store on a database server, and restores from them.
//
// A backup is pg_dump's archive (custom format) of the store's schema, written under a temporary name beside the
// target and renamed into place only when complete, so a failed backup leaves no partial file and never replaces a
// good one. The archive holds one consistent state of the store (pg_dump reads in one snapshot, and commits are
// whole server transactions).
//
// A restore takes the rows of the engine's tables from the archive (pg_restore's data, read back through COPY)
// into a fresh schema made with the engine's current tables, in one server transaction that, once every table is
// in, takes the store's lock (PgLockStore), drops the store's schema and renames the fresh one in its place.
// Until that commit nobody sees the fresh schema; any failure rolls back the whole, so the existing store stays as
// it was. Only the engine's own tables and columns are taken: the archive's statements never run (they come from a
// file, which is outside input).
//
// Errors (with error information): as PgConnection's and PgClientTool's; an archive without the engine's tables
// or with other columns -> KSCI_E_INCOMPATIBLEDATABASE; a schema of the target name that holds no data store of
// this engine is never dropped (KSCI_E_INCOMPATIBLEDATABASE); a stop asked by the progress sink -> KSCI_E_ABORTED.
#pragma once

#include "PgConnection.h"

#include <Base/Errors.h>

#include <string>

class DataServerProgress;

class PgSchemaBackup {
 public:
  // The archive of schema into target (a file path; replaced when present).
  static HRESULT Dump(const PgAccount& account, const std::u16string& schema, const std::string& target,
                      DataServerProgress* progress);
  // The store in schema (present or not) becomes the archive's.
  static HRESULT Restore(const PgAccount& account, const std::u16string& schema, const std::string& archive,
                         DataServerProgress* progress);
  // The file name of a schema's archive in a backup folder: "<schema>.pgdump".
  static std::string FileName(const std::u16string& schema);
};
