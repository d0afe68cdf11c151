// DataServerSchemas: the data server's side of data stores on a database server (the server kind). Such a store
// is a schema of the database "Datastorename" on the server "Servername", reached with the account the container
// key keeps for that server (ServerAccount.h); one Store per schema is shared in this process, like the embedded
// stores' files (DataServerStores).
//
// Errors as PgConnection's (KSCI_E_ENGINE_NOT_AVAILABLE for a server that cannot be reached or refuses the log-on),
// with error information; names off PgIdentifier's pattern -> E_INVALIDARG.
#pragma once

#include <Base/Errors.h>

#include <memory>
#include <string>

class DataServerConfig;
class DataServerProgress;
class Store;
struct PgAccount;

class DataServerSchemas {
 public:
  // The connection values of the config's store: server and database from the config, account and password
  // from the container key ("Windows authentication" = the process's own log-on, without a password).
  static HRESULT LogOn(const DataServerConfig& config, PgAccount* out);
  // The open Store of the config's schema in this process, else a newly opened one (a schema without the
  // engine's tables -> KSCI_E_INCOMPATIBLEDATABASE).
  static HRESULT Acquire(const DataServerConfig& config, std::shared_ptr<Store>* out);
  // A Store of the config's schema of its own, outside that table: for maintenance that holds the store closed
  // there (DataServerStores::HoldClosed). Errors as Acquire's.
  static HRESULT Open(const DataServerConfig& config, std::shared_ptr<Store>* out);
  // Creates the schema with the engine's tables; a schema of that name present already (the engine's or not) ->
  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), nothing changed. When the config's databaseNotCreated is set, the
  // database is made first unless it exists (PgServerDatabase), and dropped again when this call made it and the
  // schema then fails. Otherwise a missing database -> KSCI_E_ENGINE_NOT_AVAILABLE with a text that says so.
  static HRESULT Create(const DataServerConfig& config);
  // Drop, Rename and Take hold the lock of each store whose schema they drop or rename (PgLockStore) while they
  // do it, so that commits of other clients end before or begin after.
  // Drops the schema with everything in it. A missing schema: S_OK; one without the engine's tables is never
  // dropped (KSCI_E_INCOMPATIBLEDATABASE).
  static HRESULT Drop(const DataServerConfig& config);
  // Renames the schema and then the config's "Schemaname" (both or, when the registry cannot be written, neither).
  // A schema of the new name present -> HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS); the old one without the engine's
  // tables -> KSCI_E_INCOMPATIBLEDATABASE.
  static HRESULT Rename(DataServerConfig& config, const std::u16string& newName);
  // The config's store takes the schema newName (which must hold a store of this engine) and the config's
  // "Schemaname" names it; then the schema otherName, when given and not newName, is dropped. A schema otherName
  // that holds no store of this engine is refused before anything changes (KSCI_E_INCOMPATIBLEDATABASE).
  static HRESULT Take(DataServerConfig& config, const std::u16string& newName, const std::u16string& otherName);
  // pg_dump's archive of the config's schema in folder (PgSchemaBackup::FileName), made from a consistent state;
  // the file is replaced only when the new one is complete.
  static HRESULT Backup(const DataServerConfig& config, const std::string& folder, DataServerProgress* progress);
  // The config's schema becomes the store of the folder's archive: the one named after the schema, else the only
  // archive in the folder (a backup restored under another store's name). Nothing changes when it fails.
  static HRESULT Restore(const DataServerConfig& config, const std::string& folder, DataServerProgress* progress);
  // The key of the config's store, and of an open server store, in the process's table of open stores.
  static std::string Key(const DataServerConfig& config);
  static std::string KeyOf(const Store& store);
};
