#include "PgServerDatabase.h"

#include "KeptErrorInfo.h"
#include "PgIdentifier.h"

#include <Base/Utf.h>

namespace {

// The database every server has from the start, to reach the server when the store's own database is missing.
constexpr char kMaintenanceDatabase[] = "postgres";

// A connection to the maintenance database with the account, and the account's database name quoted.
HRESULT ConnectForDatabase(const PgAccount& account, std::unique_ptr<PgConnection>* connection, std::string* quoted) {
  HRESULT hr = PgQuoteName(Utf8ToWide(account.database), "database", quoted);
  PgAccount maintenance = account;
  maintenance.database = kMaintenanceDatabase;
  if (SUCCEEDED(hr)) hr = PgConnection::Open(maintenance, connection);
  return hr;
}

HRESULT Present(PgConnection& connection, const std::string& database, bool* present) {
  PgResult rows;
  HRESULT hr = connection.Exec("SELECT count(*) FROM pg_database WHERE datname = $1", {database}, &rows);
  if (SUCCEEDED(hr)) *present = rows.Text(0, 0) != "0";
  return hr;
}

}  // namespace

HRESULT PgDatabasePresent(const PgAccount& account, bool* present) {
  std::unique_ptr<PgConnection> connection;
  std::string quoted;
  HRESULT hr = ConnectForDatabase(account, &connection, &quoted);
  if (SUCCEEDED(hr)) hr = Present(*connection, account.database, present);
  return hr;
}

HRESULT PgCreateDatabase(const PgAccount& account, bool* created) {
  *created = false;
  std::unique_ptr<PgConnection> connection;
  std::string quoted;
  HRESULT hr = ConnectForDatabase(account, &connection, &quoted);
  bool present = false;
  if (SUCCEEDED(hr)) hr = Present(*connection, account.database, &present);
  if (FAILED(hr) || present) return hr;
  hr = connection->Exec("CREATE DATABASE " + quoted);
  if (SUCCEEDED(hr)) {
    *created = true;
    return hr;
  }
  // Another caller may have made it between the look and the statement: then it is there, not ours, and no error.
  // Otherwise the statement's failure stands, with its error information.
  {
    KeptErrorInfo kept;
    if (!connection->Alive() || FAILED(Present(*connection, account.database, &present))) present = false;
  }
  return present ? S_OK : hr;
}

HRESULT PgDropDatabase(const PgAccount& account) {
  std::unique_ptr<PgConnection> connection;
  std::string quoted;
  HRESULT hr = ConnectForDatabase(account, &connection, &quoted);
  if (SUCCEEDED(hr)) hr = connection->Exec("DROP DATABASE IF EXISTS " + quoted);
  return hr;
}
