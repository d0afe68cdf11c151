#include "DataServerSchemas.h"

#include "DataServerConfig.h"
#include "DataServerStores.h"
#include "KeptErrorInfo.h"
#include "PgConnection.h"
#include "PgIdentifier.h"
#include "PgSchemaBackup.h"
#include "PgServerDatabase.h"
#include "PgStoreSchema.h"
#include "ServerAccount.h"
#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

#include <filesystem>
#include <functional>

namespace {

constexpr char16_t kSource[] = u"Engine data server";

// A connection for the config's store, with its schema name checked and quoted.
HRESULT Connect(const DataServerConfig& config, std::unique_ptr<PgConnection>* connection, std::string* quoted) {
  PgAccount account;
  HRESULT hr = DataServerSchemas::LogOn(config, &account);
  if (SUCCEEDED(hr)) hr = PgQuoteName(config.schemaName, "schema", quoted);
  if (SUCCEEDED(hr)) hr = PgConnection::Open(account, connection);
  return hr;
}

// S_OK when the schema holds the engine's tables; S_FALSE when there is no such schema.
HRESULT RequireStoreSchema(PgConnection& connection, const std::u16string& schema) {
  bool present = false, store = false;
  HRESULT hr = PgSchemaPresent(connection, schema, &present);
  if (SUCCEEDED(hr) && present) hr = PgStoreSchemaExists(connection, schema, &store);
  if (FAILED(hr)) return hr;
  if (!present) return S_FALSE;
  return store ? S_OK
               : CvSetErrorInfo(KSCI_E_INCOMPATIBLEDATABASE, kSource,
                                (u"The schema '" + schema + u"' holds no data store of this engine.").c_str());
}

// Runs work in a server transaction that holds the store's lock (PgLockStore; quoted: the store's schema), and
// commits it when work succeeds; else it is rolled back and work's failure is what the caller reads.
HRESULT UnderStoreLock(PgConnection& connection, const std::string& quoted, const std::function<HRESULT()>& work) {
  HRESULT hr = connection.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgLockStore(connection, quoted);
  if (SUCCEEDED(hr)) hr = work();
  if (SUCCEEDED(hr)) {
    const HRESULT committed = connection.ExecScript("COMMIT");
    if (FAILED(committed)) hr = committed;
  }
  if (FAILED(hr) && connection.InTransaction()) {
    KeptErrorInfo kept;
    connection.ExecScript("ROLLBACK");
  }
  return hr;
}

// The archive for the schema in folder: the one of its name, else the folder's only archive.
std::string ArchiveIn(const std::string& folder, const std::u16string& schema) {
  const std::string named = folder + "/" + PgSchemaBackup::FileName(schema);
  std::error_code ec;
  if (std::filesystem::is_regular_file(named, ec)) return named;
  std::string only;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".pgdump") continue;
    if (!only.empty()) return named;
    only = entry.path().string();
  }
  return only.empty() ? named : only;
}

// The schema with the engine's tables in the account's database; a schema of that name present already ->
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS). The connection ends on return, so that the database may be dropped.
HRESULT CreateSchemaIn(const PgAccount& account, const std::u16string& schemaName, const std::string& quoted) {
  std::unique_ptr<PgConnection> connection;
  HRESULT hr = PgConnection::Open(account, &connection);
  bool present = false;
  if (SUCCEEDED(hr)) hr = PgSchemaPresent(*connection, schemaName, &present);
  if (SUCCEEDED(hr) && present)
    hr = CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), kSource,
                        (u"The schema '" + schemaName + u"' exists already.").c_str());
  if (SUCCEEDED(hr)) hr = PgCreateStoreSchema(*connection, quoted);
  return hr;
}

// A server that cannot be reached and a database that is not there give the same result code; the second is said
// plainly, with what would make it, when the server's maintenance database answers that it is missing.
HRESULT ExplainMissingDatabase(HRESULT hr, const PgAccount& account) {
  if (hr != KSCI_E_ENGINE_NOT_AVAILABLE) return hr;
  bool present = true;
  {
    KeptErrorInfo kept;
    if (FAILED(PgDatabasePresent(account, &present))) present = true;
  }
  if (present) return hr;
  return CvSetErrorInfo(hr, kSource,
                        (u"The database '" + Utf8ToWide(account.database) + u"' does not exist on the server '" +
                         Utf8ToWide(account.server) +
                         u"', and the data store's settings do not have the engine create it "
                         u"(\"DatabaseNotCreated\" is 0).")
                            .c_str());
}

}  // namespace

HRESULT DataServerSchemas::Backup(const DataServerConfig& config, const std::string& folder,
                                  DataServerProgress* progress) {
  PgAccount account;
  HRESULT hr = LogOn(config, &account);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (SUCCEEDED(hr) && ec)
    hr = CvSetErrorInfo(KSCI_E_FILE_ERROR, kSource, u"The backup folder cannot be created.");
  if (SUCCEEDED(hr))
    hr = PgSchemaBackup::Dump(account, config.schemaName, folder + "/" + PgSchemaBackup::FileName(config.schemaName),
                              progress);
  return hr;
}

HRESULT DataServerSchemas::Restore(const DataServerConfig& config, const std::string& folder,
                                   DataServerProgress* progress) {
  PgAccount account;
  HRESULT hr = LogOn(config, &account);
  if (SUCCEEDED(hr)) hr = PgSchemaBackup::Restore(account, config.schemaName, ArchiveIn(folder, config.schemaName), progress);
  return hr;
}

std::string DataServerSchemas::Key(const DataServerConfig& config) {
  return "pgsql:" + WideToUtf8(config.serverName) + "/" + WideToUtf8(config.datastoreName) + "/" +
         WideToUtf8(config.schemaName);
}

std::string DataServerSchemas::KeyOf(const Store& store) { return "pgsql:" + store.Path(); }

HRESULT DataServerSchemas::Drop(const DataServerConfig& config) {
  std::unique_ptr<PgConnection> connection;
  std::string quoted;
  HRESULT hr = Connect(config, &connection, &quoted);
  if (SUCCEEDED(hr))
    hr = UnderStoreLock(*connection, quoted, [&] {
      HRESULT found = RequireStoreSchema(*connection, config.schemaName);
      return found == S_OK ? PgDropStoreSchema(*connection, quoted) : found;
    });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DataServerSchemas::Rename(DataServerConfig& config, const std::u16string& newName) {
  std::unique_ptr<PgConnection> connection;
  std::string quoted, newQuoted;
  HRESULT hr = Connect(config, &connection, &quoted);
  if (SUCCEEDED(hr)) hr = PgQuoteName(newName, "schema", &newQuoted);
  if (SUCCEEDED(hr))
    hr = UnderStoreLock(*connection, quoted, [&] {
      bool taken = false;
      HRESULT step = PgSchemaPresent(*connection, newName, &taken);
      if (SUCCEEDED(step) && taken)
        step = CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), kSource,
                              (u"The schema '" + newName + u"' exists already.").c_str());
      if (SUCCEEDED(step)) step = RequireStoreSchema(*connection, config.schemaName);
      if (step == S_FALSE)
        step = CvSetErrorInfo(KSCI_E_INCOMPATIBLEDATABASE, kSource,
                              (u"The schema '" + config.schemaName + u"' does not exist.").c_str());
      return SUCCEEDED(step) ? connection->Exec("ALTER SCHEMA " + quoted + " RENAME TO " + newQuoted) : step;
    });
  if (FAILED(hr)) return hr;
  hr = config.SetSchemaName(newName);
  if (FAILED(hr)) {
    KeptErrorInfo kept;
    UnderStoreLock(*connection, newQuoted,
                   [&] { return connection->Exec("ALTER SCHEMA " + newQuoted + " RENAME TO " + quoted); });
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DataServerSchemas::Take(DataServerConfig& config, const std::u16string& newName,
                                const std::u16string& otherName) {
  std::unique_ptr<PgConnection> connection;
  std::string quoted, otherQuoted;
  HRESULT hr = Connect(config, &connection, &quoted);
  if (SUCCEEDED(hr)) hr = PgQuoteName(newName, "schema", &quoted);
  const bool dropOther = !otherName.empty() && otherName != newName;
  if (SUCCEEDED(hr) && dropOther) hr = PgQuoteName(otherName, "schema", &otherQuoted);
  if (SUCCEEDED(hr)) hr = RequireStoreSchema(*connection, newName);
  if (hr == S_FALSE)
    hr = CvSetErrorInfo(KSCI_E_INCOMPATIBLEDATABASE, kSource,
                        (u"The schema '" + newName + u"' does not exist.").c_str());
  HRESULT other = S_FALSE;
  if (SUCCEEDED(hr) && dropOther) hr = other = RequireStoreSchema(*connection, otherName);
  if (SUCCEEDED(hr)) hr = config.SetSchemaName(newName);
  if (SUCCEEDED(hr) && other == S_OK)
    hr = UnderStoreLock(*connection, otherQuoted, [&] { return PgDropStoreSchema(*connection, otherQuoted); });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT DataServerSchemas::LogOn(const DataServerConfig& config, PgAccount* out) {
  HRESULT hr = PgIsPlainName(config.datastoreName)
                   ? S_OK
                   : CvSetErrorInfo(E_INVALIDARG, u"Engine data server", u"The database name is not a plain name.");
  ServerAccount account;
  if (SUCCEEDED(hr)) hr = ServerAccountRead(config.ContainerKey(), ServerKind::Sql, config.serverName, &account);
  if (FAILED(hr)) return hr;
  out->server = WideToUtf8(config.serverName);
  out->database = WideToUtf8(config.datastoreName);
  out->user = account.windowsAuthentication ? std::string() : WideToUtf8(account.name);
  out->password = account.windowsAuthentication ? std::string() : WideToUtf8(account.password);
  return S_OK;
}

HRESULT DataServerSchemas::Acquire(const DataServerConfig& config, std::shared_ptr<Store>* out) {
  return DataServerStores::AcquireWith(Key(config), [&](std::shared_ptr<Store>* made) { return Open(config, made); },
                                       out);
}

HRESULT DataServerSchemas::Open(const DataServerConfig& config, std::shared_ptr<Store>* out) {
  PgAccount account;
  HRESULT hr = LogOn(config, &account);
  return SUCCEEDED(hr) ? Store::OpenServer(account, config.schemaName, false, out) : hr;
}

HRESULT DataServerSchemas::Create(const DataServerConfig& config) {
  PgAccount account;
  std::string quoted;
  HRESULT hr = LogOn(config, &account);
  if (SUCCEEDED(hr)) hr = PgQuoteName(config.schemaName, "schema", &quoted);
  bool madeDatabase = false;
  if (SUCCEEDED(hr) && config.databaseNotCreated) hr = PgCreateDatabase(account, &madeDatabase);
  if (SUCCEEDED(hr)) hr = CreateSchemaIn(account, config.schemaName, quoted);
  if (FAILED(hr) && madeDatabase) {
    // CREATE DATABASE cannot share the schema's server transaction, so it is undone by hand: a failed creation
    // leaves no empty database behind. Why the creation failed is what the caller reads.
    KeptErrorInfo kept;
    PgDropDatabase(account);
  }
  if (FAILED(hr) && !config.databaseNotCreated) hr = ExplainMissingDatabase(hr, account);
  return hr;
}
