#include "DataServerImport.h"

#include "DataServerFiles.h"
#include "DataServerProgress.h"
#include "PgRows.h"
#include "Store.h"
#include "StoreKeptRows.h"
#include "StreamFolder.h"

#include <Com/ErrorInfo.h>

#include <sqlite3.h>

#include <optional>
#include <string>

namespace {

constexpr char16_t kSource[] = u"Engine data server";

// One statement per copied table; {set} and {now} are replaced by the member and history filters, {counters} and
// {idseq} by the source's counters and ID sequence (with its side database's, attached as srcside).
struct Copy {
  const char* sql;
};
const Copy kCopies[] = {
    {"INSERT INTO main.items SELECT * FROM src.items WHERE 1 {setid} {now}"},
    {"INSERT INTO main.attrs SELECT * FROM src.attrs WHERE 1 {setitem} {now}"},
    {"INSERT INTO main.links SELECT * FROM src.links WHERE 1 {setlink} {now}"},
    // As resets committed now: they count over the target's own Next calls before the import.
    {"INSERT OR REPLACE INTO main.counters(owner, name, value, moment) SELECT owner, name, value, "
     "(SELECT value FROM main.meta WHERE key='lastmoment') + 1e-9 FROM ({counters})"},
    {"INSERT OR REPLACE INTO main.catalogue SELECT * FROM src.catalogue"},
    {"INSERT OR REPLACE INTO main.options SELECT * FROM src.options"},
    {"INSERT OR REPLACE INTO main.declared SELECT * FROM src.declared"},
    {"UPDATE main.meta SET value=max(value, (SELECT s.value FROM src.meta s WHERE s.key=main.meta.key)) "
     "WHERE key='lastmoment'"},
    {"UPDATE main.meta SET value=max(value, {idseq}) WHERE key='idseq'"},
};

void Replace(std::string* sql, const std::string& token, const std::string& text) {
  size_t at = sql->find(token);
  if (at != std::string::npos) sql->replace(at, token.size(), text);
}

std::string Statement(const Copy& copy, bool filtered, bool withHistory, bool side) {
  std::string sql = copy.sql;
  Replace(&sql, "{counters}", Store::CountersSql("src", side ? "srcside" : nullptr));
  Replace(&sql, "{idseq}", Store::IdSequenceSql("src", side ? "srcside" : nullptr));
  Replace(&sql, "{setid}", filtered ? "AND id IN temp.importset" : "");
  Replace(&sql, "{setitem}", filtered ? "AND item IN temp.importset" : "");
  Replace(&sql, "{setlink}", filtered ? "AND parent IN temp.importset AND child IN temp.importset" : "");
  Replace(&sql, "{now}", withHistory ? "" : "AND vto >= 1e9");
  return sql;
}

class Attached {
 public:
  Attached(Store& store, const std::string& path, const char* as = "src") : store_(store), as_(as) {
    sqlite3_stmt* st = nullptr;
    rc_ = sqlite3_prepare_v2(store.Db(), ("ATTACH DATABASE ?1 AS " + as_).c_str(), -1, &st, nullptr);
    if (rc_ == SQLITE_OK) {
      sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      rc_ = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(store.Db());
    }
    sqlite3_finalize(st);
  }
  ~Attached() {
    if (rc_ == SQLITE_OK) sqlite3_exec(store_.Db(), ("DETACH DATABASE " + as_).c_str(), nullptr, nullptr, nullptr);
  }
  int rc() const { return rc_; }

 private:
  Store& store_;
  std::string as_;
  int rc_;
};

HRESULT Exec(Store& store, const std::string& sql, const char* what) {
  int rc = sqlite3_exec(store.Db(), sql.c_str(), nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? S_OK : store.SqlError(rc, what);
}

HRESULT FillMembers(Store& store, const std::vector<GUID>& members) {
  HRESULT hr = Exec(store, "CREATE TEMP TABLE IF NOT EXISTS importset(id BLOB PRIMARY KEY); DELETE FROM importset",
                    "import members");
  sqlite3_stmt* st = nullptr;
  if (SUCCEEDED(hr) && sqlite3_prepare_v2(store.Db(), "INSERT OR IGNORE INTO importset VALUES(?1)", -1, &st,
                                          nullptr) != SQLITE_OK)
    hr = store.SqlError(sqlite3_errcode(store.Db()), "import members");
  for (size_t i = 0; SUCCEEDED(hr) && i < members.size(); ++i) {
    sqlite3_bind_blob(st, 1, &members[i], sizeof(GUID), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) hr = store.SqlError(sqlite3_errcode(store.Db()), "import members");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return hr;
}

bool IsEmpty(Store& store) {
  sqlite3_stmt* st = nullptr;
  bool empty = false;
  if (sqlite3_prepare_v2(store.Db(), "SELECT NOT EXISTS(SELECT 1 FROM main.items)", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    empty = sqlite3_column_int(st, 0) != 0;
  sqlite3_finalize(st);
  return empty;
}

HRESULT CopyRows(Store& target, const std::string& sourcePath, const std::optional<std::vector<GUID>>& members,
                 bool withHistory, DataServerProgress* progress) {
  auto lock = target.Lock();
  StoreKeptRows::Writing writing;
  if (!IsEmpty(target)) return CvSetErrorInfo(E_UNEXPECTED, kSource, u"The import target already holds items.");
  HRESULT hr = members ? FillMembers(target, *members) : S_OK;
  if (FAILED(hr)) return hr;
  Attached attached(target, sourcePath);
  if (attached.rc() != SQLITE_OK) return target.SqlError(attached.rc(), "import source");
  // The source's counters and ID sequence as its Next calls and ID blocks left them (an open store has it).
  const std::string sidePath = Store::CountersPath(sourcePath);
  const bool side = DataServerFiles::Exists(sidePath);
  std::optional<Attached> sideAttached;
  if (side) sideAttached.emplace(target, sidePath, "srcside");
  if (side && sideAttached->rc() != SQLITE_OK) return target.SqlError(sideAttached->rc(), "import source");
  hr = Exec(target, "BEGIN IMMEDIATE", "import");
  long step = 0;
  for (const Copy& copy : kCopies) {
    if (SUCCEEDED(hr)) hr = Exec(target, Statement(copy, members.has_value(), withHistory, side), "import");
    if (SUCCEEDED(hr) && progress) hr = progress->Step(++step);
  }
  if (SUCCEEDED(hr)) hr = Exec(target, "COMMIT", "import");
  if (FAILED(hr)) sqlite3_exec(target.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  return hr;
}

HRESULT CopyStreams(const DataServerImport::Side& source, const DataServerImport::Side& target,
                    const std::optional<std::vector<GUID>>& members) {
  if (source.streamRoot.empty() || target.streamRoot.empty()) return S_OK;
  const StreamFolder from(source.streamRoot), to(target.streamRoot);
  std::vector<GUID> ids;
  if (members) {
    ids = *members;
  } else {
    for (const StreamFolder::Entry& entry : from.All())
      if (ids.empty() || ids.back() != entry.id) ids.push_back(entry.id);
  }
  HRESULT hr = S_OK;
  for (size_t i = 0; SUCCEEDED(hr) && i < ids.size(); ++i) hr = to.CopyFrom(from, ids[i], ids[i]);
  return hr;
}

}  // namespace

HRESULT DataServerImport::Run(const Side& source, const Side& target, const std::optional<std::vector<GUID>>& members,
                              bool withHistory, DataServerProgress* progress) {
  if (progress) progress->SetTotal(static_cast<long>(std::size(kCopies)) + 1);
  HRESULT hr = S_OK;
  if (source.store->IsServer() != target.store->IsServer()) {
    // Each back end copies with its own statements inside one transaction of its own; between the two there is no
    // such transaction, so a failure halfway could not be undone.
    hr = CvSetErrorInfo(E_NOTIMPL, kSource,
                        u"Imports between an embedded data store and one on a database server are not built.");
  } else if (target.store->IsServer()) {
    auto* to = dynamic_cast<PgRows*>(&target.store->BackEnd());
    auto* from = dynamic_cast<PgRows*>(&source.store->BackEnd());
    auto lock = target.store->Lock();
    StoreKeptRows::Writing writing;
    hr = to && from ? to->ImportFrom(*from, members ? &*members : nullptr, withHistory) : E_UNEXPECTED;
  } else {
    hr = CopyRows(*target.store, source.store->Path(), members, withHistory, progress);
  }
  if (SUCCEEDED(hr)) hr = CopyStreams(source, target, members);
  if (SUCCEEDED(hr) && progress) hr = progress->Step(static_cast<long>(std::size(kCopies)) + 1);
  return hr;
}
