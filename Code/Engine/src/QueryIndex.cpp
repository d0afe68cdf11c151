#include "QueryIndex.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

// One operand of a lookup: the text itself (text rows) or bytes (byte-array rows); none for a scan by type.
struct Operand {
  const std::u16string* text = nullptr;
  const std::vector<uint8_t>* bytes = nullptr;
};

// Where collected rows go: each item once into out; with rows, also the current context-free row's value.
struct Sink {
  std::unordered_set<GUID> seen;
  std::vector<GUID>* out;
  std::vector<QueryIndex::Row>* rows;
};

// Steps st (columns item, vt, val, level, vto) into sink; the last step's result.
int Gather(sqlite3_stmt* st, Sink& sink) {
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(st, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
    if (sink.seen.insert(id).second) sink.out->push_back(id);
    if (sink.rows && sqlite3_column_bytes(st, 3) == 0 && sqlite3_column_double(st, 4) >= kStoreForever) {
      sink.rows->push_back({id, StoreColumnValue(st, 1, 2)});
    }
  }
  sqlite3_reset(st);
  return rc;
}

HRESULT Collect(Store& store, const char* sql, const std::u16string& key, Operand operand,
                Sink& sink) {
  sqlite3_stmt* st = store.Prepare(sql);
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
  if (operand.text) {
    sqlite3_bind_text16(st, 2, operand.text->data(), static_cast<int>(operand.text->size() * 2), SQLITE_TRANSIENT);
  } else if (operand.bytes) {
    sqlite3_bind_blob(st, 2, operand.bytes->data(), static_cast<int>(operand.bytes->size()), SQLITE_TRANSIENT);
  }
  const int rc = Gather(st, sink);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading the value index");
}

// Which stored values other than texts a text operand may equal. A comparison converts the operand to the
// stored value's type: numbers, dates, booleans and currency can match only when the text converts to one of
// them; every text converts to bytes, so a byte array matches only when it holds exactly those bytes.
struct BeyondText {
  bool numeric = false;
  std::optional<std::vector<uint8_t>> bytes;  // none: unknown, read every byte array
};

BeyondText Classify(const std::u16string& text) {
  BeyondText out;
  VARIANT operand, converted;
  operand.vt = VT_BSTR;
  operand.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!operand.bstrVal) {
    out.numeric = true;  // when in doubt, read them
    return out;
  }
  static const VARTYPE kTypes[] = {VT_R8, VT_DATE, VT_BOOL, VT_CY};
  for (VARTYPE vt : kTypes) {
    VariantInit(&converted);
    if (!out.numeric && VariantChangeType(&converted, &operand, 0, vt) >= 0) out.numeric = true;
    VariantClear(&converted);
  }
  VariantInit(&converted);
  StoreValue bytes;
  if (VariantChangeType(&converted, &operand, 0, static_cast<VARTYPE>(VT_ARRAY | VT_UI1)) >= 0 &&
      StoreValueFromVariant(converted, &bytes) >= 0 && bytes.vt == (VT_ARRAY | VT_UI1)) {
    out.bytes = std::move(bytes.bytes);
  }
  VariantClear(&converted);
  VariantClear(&operand);
  return out;
}

HRESULT CollectCommitted(Store& store, const std::u16string& key, const std::u16string& text,
                         Sink& sink) {
  auto lock = store.ReadLock();
  HRESULT hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt=8 AND val=?2 COLLATE NOCASE", key,
                       {&text, nullptr}, sink);
  BeyondText beyond = Classify(text);
  if (hr >= 0 && beyond.numeric) {
    hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt BETWEEN 1 AND 7", key, {}, sink);
    if (hr >= 0) {
      hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt>8 AND vt<>8209", key, {}, sink);
    }
  }
  if (hr >= 0 && beyond.bytes) {
    // Blobs compare byte by byte under any collation; the one named lets SQLite use the value index.
    hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt=8209 AND val=?2 COLLATE NOCASE", key,
                 {nullptr, &*beyond.bytes}, sink);
  } else if (hr >= 0) {
    hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt=8209", key, {}, sink);
  }
  return hr;
}

// Every stored type whose rows hold a number or a date in val, and the others a comparison converts to.
constexpr const char* kNumberTypes = "(2,3,4,5,7,16,17,18,19,20,21,22,23)";
constexpr const char* kOtherTypes = "(6,8,10,11,8209)";

HRESULT CollectRange(Store& store, const std::u16string& key, ULONG code, double x, Sink& sink) {
  // The value index orders val under NOCASE: a comparison must name that collation for SQLite to search the
  // index by it (it changes nothing for numbers).
  std::string where;
  switch (code) {
    case 1: where = "val >= ?2 COLLATE NOCASE AND val <= ?3 COLLATE NOCASE"; break;
    case 2:
    case 3: where = "val <= ?3 COLLATE NOCASE"; break;
    default: where = "val >= ?2 COLLATE NOCASE"; break;  // 4, 5
  }
  const std::string sql = std::string("SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt IN ") + kNumberTypes + " AND " + where;
  sqlite3_stmt* st = store.Prepare(sql.c_str());
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
  // A stored integer compares with the operand rounded to an integer: widen the range by one unless the operand
  // is whole already.
  const double widen = x == std::floor(x) ? 0 : 1;
  if (code != 2 && code != 3) sqlite3_bind_double(st, 2, x - widen);
  if (code <= 3) sqlite3_bind_double(st, 3, x + widen);
  const int rc = Gather(st, sink);
  if (rc != SQLITE_DONE) return store.SqlError(rc, "reading the value index");
  const std::string others = std::string("SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt IN ") + kOtherTypes;
  return Collect(store, others.c_str(), key, {}, sink);
}

HRESULT CollectPrefix(Store& store, const std::u16string& key, const std::u16string& prefix,
                      Sink& sink) {
  // The texts from the prefix up to the prefix followed by the last code point, under the index's collation.
  const std::u16string end = prefix + u"\U0010FFFF";
  sqlite3_stmt* st = store.Prepare(
      "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt=8 AND val >= ?2 COLLATE NOCASE AND val < ?3 COLLATE NOCASE");
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
  sqlite3_bind_text16(st, 2, prefix.data(), static_cast<int>(prefix.size() * 2), SQLITE_TRANSIENT);
  sqlite3_bind_text16(st, 3, end.data(), static_cast<int>(end.size() * 2), SQLITE_TRANSIENT);
  const int rc = Gather(st, sink);
  if (rc != SQLITE_DONE) return store.SqlError(rc, "reading the value index");
  HRESULT hr = S_OK;
  if (Classify(prefix).numeric) {
    const std::string numbers = std::string("SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt IN ") + kNumberTypes;
    hr = Collect(store, numbers.c_str(), key, {}, sink);
    if (hr >= 0) hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt IN (6,10,11)", key, {}, sink);
  }
  if (hr >= 0) hr = Collect(store, "SELECT item, vt, val, level, vto FROM attrs WHERE namekey=?1 AND vt=8209", key, {}, sink);
  return hr;
}

// The operand as a number or date, when it is one.
bool NumberOf(const VARIANT& v, double* x) {
  switch (v.vt) {
    case VT_I1: *x = v.cVal; return true;
    case VT_UI1: *x = v.bVal; return true;
    case VT_I2: *x = v.iVal; return true;
    case VT_UI2: *x = v.uiVal; return true;
    case VT_I4: *x = v.lVal; return true;
    case VT_UI4: *x = v.ulVal; return true;
    case VT_INT: *x = v.intVal; return true;
    case VT_UINT: *x = v.uintVal; return true;
    case VT_I8: *x = static_cast<double>(v.llVal); return true;
    case VT_UI8: *x = static_cast<double>(v.ullVal); return true;
    case VT_R4: *x = v.fltVal; return true;
    case VT_R8: *x = v.dblVal; return true;
    case VT_DATE: *x = v.date; return true;
    default: return false;
  }
}

}  // namespace

HRESULT QueryIndex::Candidates(StoreTransaction& txn, const std::u16string& name, ULONG code, const VARIANT& operand,
                               std::vector<GUID>* out, std::vector<Row>* rows) {
  out->clear();
  if (rows) rows->clear();
  double x = 0;
  const bool text = operand.vt == VT_BSTR && SysStringLen(operand.bstrVal) > 0;
  const bool number = NumberOf(operand, &x) && std::isfinite(x);
  if (!((text && (code == 1 || code == 13)) || (number && code >= 1 && code <= 5))) return S_FALSE;
  const std::u16string value = text ? std::u16string(operand.bstrVal, SysStringLen(operand.bstrVal)) : u"";
  Store& store = txn.GetStore();
  const std::u16string key = StoreNameKey(name);
  Sink sink{{}, out, rows};
  HRESULT hr;
  {
    auto lock = store.ReadLock();
    if (text && code == 1) {
      hr = CollectCommitted(store, key, value, sink);
    } else {
      hr = text ? CollectPrefix(store, key, value, sink) : CollectRange(store, key, code, x, sink);
    }
  }
  if (hr < 0) return hr;
  return txn.ForEachPendingItemWithAttribute(key, [&](const GUID& id) {
    if (sink.seen.insert(id).second) out->push_back(id);
  });
}
