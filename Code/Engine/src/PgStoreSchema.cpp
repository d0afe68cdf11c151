#include "PgStoreSchema.h"

#include "PgRows.h"
#include "StoreHistoryIndexes.h"

#include <Base/Utf.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// kStoreForever is 1e9; a context-free attribute level is the empty byte string, as in the embedded database.
constexpr char kTables[] = R"(
CREATE TABLE items(id bytea NOT NULL, class bytea NOT NULL, state integer NOT NULL, locked integer NOT NULL,
                   created double precision NOT NULL, vfrom double precision NOT NULL, vto double precision NOT NULL);
CREATE INDEX items_id ON items(id, vto);
CREATE INDEX items_class ON items(class, vto);
CREATE TABLE attrs(item bytea NOT NULL, namekey text NOT NULL, name text NOT NULL, level bytea NOT NULL,
                   mode integer NOT NULL, vt integer NOT NULL, ival bigint, dval double precision, sval text,
                   bval bytea, vfrom double precision NOT NULL, vto double precision NOT NULL,
                   PRIMARY KEY(item, namekey, vto, level));
CREATE INDEX attrs_value ON attrs(namekey, vt, ival);
CREATE INDEX attrs_dval ON attrs(namekey, vt, dval) WHERE dval IS NOT NULL;
CREATE TABLE links(seq bigserial PRIMARY KEY, parent bytea NOT NULL, child bytea NOT NULL, lobj bytea NOT NULL,
                   role bytea NOT NULL, level bytea NOT NULL, created double precision NOT NULL,
                   deleted double precision NOT NULL, cctx bytea NOT NULL, dctx bytea NOT NULL, word bigint NOT NULL,
                   reserved bigint NOT NULL, kind integer NOT NULL, vfrom double precision NOT NULL,
                   vto double precision NOT NULL);
CREATE INDEX links_parent ON links(parent, role, vto);
CREATE INDEX links_child ON links(child, vto);
CREATE INDEX links_lobj ON links(lobj);
CREATE TABLE counters(owner bytea NOT NULL, name text NOT NULL, value bigint NOT NULL, PRIMARY KEY(owner, name));
CREATE TABLE catalogue(namekey text PRIMARY KEY, name text NOT NULL, vt integer NOT NULL, flags integer NOT NULL);
CREATE TABLE options(id bytea PRIMARY KEY, value integer NOT NULL);
CREATE TABLE declared(path text PRIMARY KEY, a integer NOT NULL, b integer NOT NULL);
CREATE TABLE meta(key text PRIMARY KEY, moment double precision, number bigint);
INSERT INTO meta VALUES('lastmoment', 0, NULL), ('idseq', NULL, 1), ('shortkeys', NULL, 1);
CREATE TABLE publications(seq bigserial PRIMARY KEY, owner text NOT NULL, source text NOT NULL, target text NOT NULL);
)";

}  // namespace

HRESULT PgCreateStoreSchema(PgConnection& connection, const std::string& schema) {
  // One server transaction: a failure leaves no half-made schema behind.
  HRESULT hr = connection.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgCreateStoreTables(connection, schema);
  if (SUCCEEDED(hr)) hr = connection.ExecScript("COMMIT");
  if (FAILED(hr) && connection.InTransaction()) connection.ExecScript("ROLLBACK");
  return hr;
}

namespace {

// The value index of texts: the beginning of their folded form (kPgIndexedText) after the name, for equality and
// prefix lookups. (attrs_sval, the name of the index on the whole folded form that older engines made, is not
// taken again: a schema that still has it has the old form.)
std::string TextIndex() {
  return std::string("CREATE INDEX attrs_stext ON attrs(namekey, (") + kPgIndexedText + ")) WHERE sval IS NOT NULL;";
}

// The share of each type among each name's values, kept by the server's statistics: a lookup's conditions name
// both, and the server, taking them as independent, judged a name's texts as many as all its values when there
// were none (it then read the whole table for a few rows it expected soon).
constexpr char kTypeStatistics[] = "CREATE STATISTICS IF NOT EXISTS attrs_types (mcv) ON namekey, vt FROM attrs;";

// The indexes of current versions (vto = kStoreForever), for reads at the present moment: an item's values (of
// one name or level) and a parent's links, found without reading the ended versions that share the tables' other
// indexes with them (an item's key holds every version of every name, a parent's every version of every role).
// The statements that use them name the current rows as "vto>=1e9", the indexes' own condition.
// Each is unique over its row's identity (one version of a value or link is current). The server keeps an index's
// entry of a version that a commit ended (as a dead one) until a vacuum, and a read through the index steps over
// every such entry it meets, each time when it reads by a bitmap: a value or link changed often would be read at a
// cost that grows with its versions. A unique index has the server check each new current version against the
// entries of its identity, and that check marks the dead ones, which reads then pass over and the server drops when
// their page fills: an identity keeps at most the entries of the versions its last two commits ended.
// Stores made before keep the former (not unique) indexes until PgUpgradeCurrentIndexes makes these.
constexpr const char* kCurrentIndexNames[] = {"attrs_current", "links_current"};
constexpr char kCurrentIndexes[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS attrs_current ON attrs(item, namekey, level) WHERE vto >= 1e9;"
    "CREATE UNIQUE INDEX IF NOT EXISTS links_current ON links(parent, role, child, lobj, level) WHERE vto >= 1e9;";

// The index of number keys (kPgNumberKey), over every row version as the value index's others.
constexpr char kNumberIndexName[] = "attrs_number";
std::string NumberIndex() {
  return std::string("CREATE INDEX IF NOT EXISTS ") + kNumberIndexName + " ON attrs(namekey, (" + kPgNumberKey + "));";
}

// The indexes made after the first stores, by name, as a list of SQL string literals.
std::string LaterIndexList() {
  std::string list = StoreHistoryIndexList();
  for (const char* name : kCurrentIndexNames) list += ", '" + std::string(name) + "'";
  return list + ", '" + kNumberIndexName + "'";
}
constexpr size_t kLaterIndexCount = kStoreHistoryIndexCount + std::size(kCurrentIndexNames) + 1;

}  // namespace

HRESULT PgCreateStoreTables(PgConnection& connection, const std::string& schema) {
  return connection.ExecScript("CREATE SCHEMA " + schema + "; SET LOCAL search_path TO " + schema + ";" + kTables +
                               TextIndex() + kStoreHistoryIndexes + kCurrentIndexes + NumberIndex() + kTypeStatistics +
                               "INSERT INTO meta VALUES('format', NULL, " + std::to_string(kPgStoreFormat) + ");");
}

HRESULT PgCheckStoreFormat(PgConnection& connection, const std::string& schema, int* format) {
  *format = kPgFormatBeforeRecord;
  PgResult rows;
  HRESULT hr = connection.Exec("SELECT number FROM " + schema + ".meta WHERE key = 'format'", {}, &rows);
  if (FAILED(hr) || rows.Rows() == 0) return hr;
  const int64_t stored = std::strtoll(rows.Text(0, 0).c_str(), nullptr, 10);
  if (stored > kPgStoreFormat) return StoreRefuseNewerFormat(stored, kPgStoreFormat);
  *format = static_cast<int>(stored);
  return S_OK;
}

HRESULT PgMarkStoreFormat(PgConnection& connection, const std::string& schema) {
  return connection.ExecScript("INSERT INTO " + schema + ".meta VALUES('format', NULL, " +
                               std::to_string(kPgStoreFormat) + ") ON CONFLICT (key) DO UPDATE SET number = "
                               "greatest(meta.number, EXCLUDED.number)");
}

HRESULT PgUpgradeCurrentIndexes(PgConnection& connection, const std::string& schema) {
  // Under the store's lock, in one server transaction: no commit writes between the former indexes going and these
  // coming. Two current versions of one link (a store that Check reports and Mend repairs) leave the former ones.
  HRESULT hr = connection.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgLockStore(connection, schema);
  PgResult twice;
  if (SUCCEEDED(hr))
    hr = connection.Exec("SELECT 1 FROM " + schema + ".links WHERE vto >= 1e9 GROUP BY parent, role, child, lobj, "
                         "level HAVING count(*) > 1 LIMIT 1", {}, &twice);
  if (SUCCEEDED(hr) && twice.Rows() == 0)
    hr = connection.ExecScript("SET LOCAL search_path TO " + schema + "; DROP INDEX IF EXISTS attrs_current, "
                               "links_current;" + kCurrentIndexes);
  if (SUCCEEDED(hr)) hr = connection.ExecScript("COMMIT");
  if (FAILED(hr) && connection.InTransaction()) connection.ExecScript("ROLLBACK");
  return hr;
}

HRESULT PgUpgradeStoreIndexes(PgConnection& connection, const std::u16string& schemaName, const std::string& schema) {
  // By name, from the catalog's tables: the definition's text (pg_indexes) is made by a function that fails when
  // another session drops a relation meanwhile.
  PgResult rows;
  HRESULT hr = connection.Exec(
      "SELECT count(*) FILTER (WHERE c.relname = 'attrs_sval'), count(*) FILTER (WHERE c.relname <> 'attrs_sval'), "
      "(SELECT count(*) FROM pg_statistic_ext s JOIN pg_namespace n ON n.oid = s.stxnamespace WHERE n.nspname = $1 "
      "AND s.stxname = 'attrs_types'), count(*) FILTER (WHERE c.relname IN ('attrs_current', 'links_current') AND "
      "NOT x.indisunique) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_index x ON "
      "x.indexrelid = c.oid WHERE n.nspname = $1 AND c.relname IN ('attrs_sval', " + LaterIndexList() + ")",
      {WideToUtf8(schemaName)}, &rows);
  if (FAILED(hr)) return hr;
  if (rows.Text(0, 1) != std::to_string(kLaterIndexCount) || rows.Text(0, 2) == "0") {
    // A store from before the indexes of ended or current versions, of number keys or the statistics: made once,
    // under the store's lock.
    hr = connection.ExecScript("BEGIN");
    if (SUCCEEDED(hr)) hr = PgLockStore(connection, schema);
    if (SUCCEEDED(hr))
      hr = connection.ExecScript("SET LOCAL search_path TO " + schema + ";" + kStoreHistoryIndexes + kCurrentIndexes +
                                 NumberIndex() + kTypeStatistics);
    if (SUCCEEDED(hr)) hr = connection.ExecScript("COMMIT");
    if (FAILED(hr) && connection.InTransaction()) connection.ExecScript("ROLLBACK");
    if (FAILED(hr)) return hr;
  }
  // Indexes of current versions in their former form (not unique): made again.
  if (rows.Text(0, 3) != "0") {
    hr = PgUpgradeCurrentIndexes(connection, schema);
    if (FAILED(hr)) return hr;
  }
  if (rows.Text(0, 0) == "0") return hr;
  // One server transaction under the store's lock: no commit writes between the old index going and the new one.
  hr = connection.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgLockStore(connection, schema);
  if (SUCCEEDED(hr))
    hr = connection.ExecScript("SET LOCAL search_path TO " + schema + "; DROP INDEX IF EXISTS attrs_sval;" +
                               TextIndex());
  if (SUCCEEDED(hr)) hr = connection.ExecScript("COMMIT");
  if (FAILED(hr) && connection.InTransaction()) connection.ExecScript("ROLLBACK");
  return hr;
}

const std::vector<PgStoreTable>& PgStoreTables() {
  static const std::vector<PgStoreTable> tables = {
      {"items", "id, class, state, locked, created, vfrom, vto", true},
      {"attrs", "item, namekey, name, level, mode, vt, ival, dval, sval, bval, vfrom, vto", true},
      {"links", "seq, parent, child, lobj, role, level, created, deleted, cctx, dctx, word, reserved, kind, vfrom, vto",
       true},
      {"counters", "owner, name, value", true},
      {"catalogue", "namekey, name, vt, flags", false},
      {"options", "id, value", false},
      {"declared", "path, a, b", false},
      {"meta", "key, moment, number", true},
      {"publications", "seq, owner, source, target", false},
  };
  return tables;
}

HRESULT PgLockStore(PgConnection& connection, const std::string& schema) {
  // The key is the quoted name hashed (FNV-1a), the same in every client.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : schema) h = (h ^ c) * 1099511628211ull;
  return connection.Exec("SELECT pg_advisory_xact_lock($1)", {std::to_string(static_cast<int64_t>(h))});
}

HRESULT PgDropStoreSchema(PgConnection& connection, const std::string& schema) {
  return connection.ExecScript("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
}

HRESULT PgUpgradeStoreKeys(PgConnection& connection, const std::string& schema) {
  const std::string marked = "SELECT 1 FROM " + schema + ".meta WHERE key = 'shortkeys'";
  PgResult done;
  HRESULT hr = connection.Exec(marked, {}, &done);
  if (FAILED(hr) || done.Rows() > 0) return hr;
  // Under the store's lock (no commit writes keys meanwhile), in one server transaction with its record: another
  // client opening the store at the same time finds the record once it holds the lock, and does nothing.
  hr = connection.ExecScript("BEGIN");
  if (SUCCEEDED(hr)) hr = PgLockStore(connection, schema);
  if (SUCCEEDED(hr)) hr = connection.Exec(marked, {}, &done);
  // Every key longer than the bound (PgRows keeps shorter ones as they are, and makes none longer).
  static const char* const kColumns[][2] = {{"attrs", "namekey"}, {"catalogue", "namekey"}, {"counters", "name"}};
  for (const auto& [table, column] : kColumns) {
    if (FAILED(hr) || done.Rows() > 0) break;
    const std::string target = schema + "." + table;
    PgResult keys;
    hr = connection.Exec("SELECT DISTINCT " + std::string(column) + " FROM " + target + " WHERE octet_length(" +
                             column + ") > " + std::to_string(PgRows::kWholeKeyBytes),
                         {}, &keys);
    for (int i = 0; SUCCEEDED(hr) && i < keys.Rows(); ++i) {
      const std::string old = keys.Text(i, 0);
      PgResult ignored;
      hr = connection.Exec("UPDATE " + target + " SET " + column + " = $2 WHERE " + column + " = $1",
                           {old, PgRows::KeyOfWholeKey(old)}, &ignored);
    }
  }
  if (SUCCEEDED(hr) && done.Rows() == 0)
    hr = connection.ExecScript("INSERT INTO " + schema + ".meta VALUES('shortkeys', NULL, 1)");
  if (SUCCEEDED(hr)) hr = connection.ExecScript("COMMIT");
  if (FAILED(hr) && connection.InTransaction()) connection.ExecScript("ROLLBACK");
  return hr;
}

HRESULT PgStoreSchemaExists(PgConnection& connection, const std::u16string& schemaName, bool* exists) {
  PgResult rows;
  HRESULT hr = connection.Exec(
      "SELECT count(*) FROM information_schema.tables WHERE table_schema = $1 AND table_name IN "
      "('items', 'attrs', 'links', 'counters', 'meta')",
      {WideToUtf8(schemaName)}, &rows);
  if (FAILED(hr)) return hr;
  *exists = rows.Text(0, 0) == "5";
  return S_OK;
}

HRESULT PgSchemaPresent(PgConnection& connection, const std::u16string& schemaName, bool* present) {
  PgResult rows;
  HRESULT hr = connection.Exec("SELECT count(*) FROM pg_namespace WHERE nspname = $1", {WideToUtf8(schemaName)}, &rows);
  if (FAILED(hr)) return hr;
  *present = rows.Text(0, 0) != "0";
  return S_OK;
}
