// PgRows, imports from another store of the same database (PgRows.h).
#include "PgRows.h"

#include "PgStoreSchema.h"

#include <Com/ErrorInfo.h>

namespace {

constexpr char16_t kSource[] = u"Engine data server";

// The key columns a copied table's rows replace on, for the tables whose rows the target may hold already.
const char* ConflictKey(const std::string& table) {
  if (table == "counters") return "owner, name";
  if (table == "catalogue") return "namekey";
  if (table == "options") return "id";
  if (table == "declared") return "path";
  return nullptr;
}

// "a = EXCLUDED.a, ..." for the columns of the list that are not in the key.
std::string Replacements(const std::string& columns, const std::string& key) {
  std::string out;
  size_t start = 0;
  while (start < columns.size()) {
    size_t end = columns.find(", ", start);
    if (end == std::string::npos) end = columns.size();
    const std::string column = columns.substr(start, end - start);
    if ((", " + key + ", ").find(", " + column + ", ") == std::string::npos)
      out += (out.empty() ? "" : ", ") + column + " = EXCLUDED." + column;
    start = end + 2;
  }
  return out;
}

// The member filter of a row table, and the history filter.
std::string RowFilter(const std::string& table, bool filtered, bool withHistory) {
  std::string where = " WHERE true";
  if (filtered) {
    if (table == "items") where += " AND id IN (SELECT id FROM pg_temp.cv_importset)";
    if (table == "attrs") where += " AND item IN (SELECT id FROM pg_temp.cv_importset)";
    if (table == "links")
      where += " AND parent IN (SELECT id FROM pg_temp.cv_importset) AND child IN (SELECT id FROM pg_temp.cv_importset)";
  }
  if (!withHistory) where += " AND vto >= 1e9";
  return where;
}

// COPY text of the member IDs: bytea in hex, its backslash doubled for COPY's own escapes.
std::string MemberLines(const std::vector<GUID>& members) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(members.size() * 36);
  for (const GUID& id : members) {
    text += "\\\\x";
    const auto* bytes = reinterpret_cast<const uint8_t*>(&id);
    for (size_t i = 0; i < sizeof id; ++i) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    text += '\n';
  }
  return text;
}

}  // namespace

HRESULT PgRows::ImportFrom(const PgRows& source, const std::vector<GUID>* members, bool withHistory) {
  if (source.account_.server != account_.server || source.account_.database != account_.database)
    return CvSetErrorInfo(E_NOTIMPL, kSource,
                          u"Imports between data stores of different databases are not built: the database server "
                          u"reads only within one database.");
  HRESULT hr = BeginCommit();
  PgResult holds;
  if (SUCCEEDED(hr)) hr = Write("SELECT EXISTS(SELECT 1 FROM " + schema_ + ".items)", {}, &holds);
  if (SUCCEEDED(hr) && holds.Text(0, 0) == "t")
    hr = CvSetErrorInfo(E_UNEXPECTED, kSource, u"The import target already holds items.");
  if (SUCCEEDED(hr) && members) {
    hr = Write("CREATE TEMP TABLE cv_importset(id bytea NOT NULL) ON COMMIT DROP", {});
    const std::string lines = MemberLines(*members);
    if (SUCCEEDED(hr)) hr = commit_->Copy("COPY pg_temp.cv_importset FROM STDIN");
    if (SUCCEEDED(hr)) {
      hr = commit_->CopyData(lines.data(), lines.size());
      const HRESULT ended = commit_->CopyEnd(SUCCEEDED(hr) ? nullptr : "the import's members could not be sent");
      if (SUCCEEDED(hr)) hr = ended;
    }
  }
  for (const PgStoreTable& table : PgStoreTables()) {
    if (FAILED(hr)) break;
    const std::string name = table.name, columns = table.columns;
    if (name == "meta" || name == "publications") continue;  // the moments below; file steps stay the source's
    std::string sql = "INSERT INTO " + schema_ + "." + name + " (" + columns + ") SELECT " + columns + " FROM " +
                      source.schema_ + "." + name;
    if (const char* key = ConflictKey(name))
      sql += " ON CONFLICT (" + std::string(key) + ") DO UPDATE SET " + Replacements(columns, key);
    else
      sql += RowFilter(name, members != nullptr, withHistory);
    hr = Write(sql, {});
  }
  if (SUCCEEDED(hr))
    hr = Write("UPDATE " + schema_ + ".meta t SET moment = greatest(t.moment, s.moment), number = greatest(t.number, "
               "s.number) FROM " + source.schema_ + ".meta s WHERE t.key = s.key",
               {});
  if (SUCCEEDED(hr))
    hr = Write("SELECT setval(pg_get_serial_sequence($1, 'seq'), (SELECT coalesce(max(seq), 0) + 1 FROM " + schema_ +
                   ".links), false)",
               {schema_ + ".links"});
  if (FAILED(hr)) {
    EndCommit(false);
    return hr;
  }
  return EndCommit(true);
}
