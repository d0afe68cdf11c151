#include "PgNameStatistics.h"

#include "PgRows.h"
#include "PgStoreSchema.h"

#include <cstdlib>

HRESULT PgNameStatistics::Get(PgRows& rows, const std::string& key, Sample* out) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = kept_.find(key);
    if (found != kept_.end() && now - found->second.taken < kKeptFor) {
      *out = found->second.sample;
      return S_OK;
    }
  }
  // The share of the table's pages that holds about kSampledRows rows (the whole table while it has fewer), by the
  // server's count of them, or by the table's size (some fifty rows a page) before the server has counted them.
  // The rows are grouped by value as the lookups compare them: numbers as numbers whatever their type, texts by
  // their folded form.
  static const std::string kSql =
      "WITH p(percent) AS (SELECT least(100, 100.0 * " + std::to_string(kSampledRows) +
      " / greatest(reltuples, pg_relation_size(oid) / 8192 * 50, 1)) FROM pg_class WHERE oid='attrs'::regclass) "
      "SELECT (SELECT percent FROM p), coalesce(sum(n), 0), coalesce(max(n), 0), coalesce(sum(x), 0), "
      "coalesce(sum(t), 0) FROM (SELECT count(*) n, count(*) FILTER (WHERE vt IN (2, 3, 4, 5, 6, 7, 10, 11, 16, "
      "17, 18, 19, 20, 21, 22, 23)) x, count(*) FILTER (WHERE vt=8) t FROM attrs TABLESAMPLE SYSTEM ((SELECT percent FROM p)) "
      "WHERE namekey=$1 AND vto>=1e9 AND level='\\x' GROUP BY coalesce(ival::double precision, dval), " +
      std::string(kPgFoldedText) + ", bval) g";
  PgResult r;
  HRESULT hr = rows.ReadSql(kSql, {key}, &r);
  if (FAILED(hr)) return hr;
  Sample sample;
  const double percent = std::strtod(r.Text(0, 0).c_str(), nullptr);
  sample.rowsPerSampled = percent > 0 ? 100 / percent : 1;
  sample.sampled = std::strtoll(r.Text(0, 1).c_str(), nullptr, 10);
  sample.mostOfOneValue = std::strtoll(r.Text(0, 2).c_str(), nullptr, 10);
  sample.numbers = std::strtoll(r.Text(0, 3).c_str(), nullptr, 10);
  sample.texts = std::strtoll(r.Text(0, 4).c_str(), nullptr, 10);
  std::lock_guard<std::mutex> lock(mutex_);
  kept_[key] = Kept{sample, now};
  *out = sample;
  return S_OK;
}
