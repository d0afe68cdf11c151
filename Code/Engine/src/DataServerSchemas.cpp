#include "DataServerSchemas.h"

#include "DataServerConfig.h"
#include "DataServerStores.h"
#include "PgConnection.h"
#include "PgIdentifier.h"
#include "PgStoreSchema.h"
#include "ServerAccount.h"
#include "Store.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>

namespace {

// The table key of a server store: no file path can begin like this.
std::string StoreKey(const PgAccount& account, const std::u16string& schema) {
  return "pgsql:" + account.server + "/" + account.database + "/" + WideToUtf8(schema);
}

}  // namespace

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
  PgAccount account;
  HRESULT hr = LogOn(config, &account);
  if (FAILED(hr)) return hr;
  return DataServerStores::AcquireWith(
      StoreKey(account, config.schemaName),
      [&](std::shared_ptr<Store>* made) { return Store::OpenServer(account, config.schemaName, false, made); }, out);
}

HRESULT DataServerSchemas::Create(const DataServerConfig& config) {
  PgAccount account;
  std::string quoted;
  HRESULT hr = LogOn(config, &account);
  if (SUCCEEDED(hr)) hr = PgQuoteName(config.schemaName, "schema", &quoted);
  std::unique_ptr<PgConnection> connection;
  if (SUCCEEDED(hr)) hr = PgConnection::Open(account, &connection);
  bool present = false;
  if (SUCCEEDED(hr)) hr = PgSchemaPresent(*connection, config.schemaName, &present);
  if (SUCCEEDED(hr) && present)
    hr = CvSetErrorInfo(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), u"Engine data server",
                        (u"The schema '" + config.schemaName + u"' exists already.").c_str());
  if (SUCCEEDED(hr)) hr = PgCreateStoreSchema(*connection, quoted);
  return hr;
}
