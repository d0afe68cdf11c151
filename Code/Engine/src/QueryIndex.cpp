#include "QueryIndex.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

// One operand of a lookup: the text itself (text rows) or bytes (byte-array rows); none for a scan by type.
struct Operand {
  const std::u16string* text = nullptr;
  const std::vector<uint8_t>* bytes = nullptr;
};

HRESULT Collect(Store& store, const char* sql, const std::u16string& key, Operand operand,
                std::unordered_set<GUID>* seen, std::vector<GUID>* out) {
  sqlite3_stmt* st = store.Prepare(sql);
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
  if (operand.text) {
    sqlite3_bind_text16(st, 2, operand.text->data(), static_cast<int>(operand.text->size() * 2), SQLITE_TRANSIENT);
  } else if (operand.bytes) {
    sqlite3_bind_blob(st, 2, operand.bytes->data(), static_cast<int>(operand.bytes->size()), SQLITE_TRANSIENT);
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(st, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
    if (seen->insert(id).second) out->push_back(id);
  }
  sqlite3_reset(st);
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
                         std::unordered_set<GUID>* seen, std::vector<GUID>* out) {
  auto lock = store.ReadLock();
  HRESULT hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt=8 AND val=?2 COLLATE NOCASE", key,
                       {&text, nullptr}, seen, out);
  BeyondText beyond = Classify(text);
  if (hr >= 0 && beyond.numeric) {
    hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt BETWEEN 1 AND 7", key, {}, seen, out);
    if (hr >= 0) {
      hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt>8 AND vt<>8209", key, {}, seen, out);
    }
  }
  if (hr >= 0 && beyond.bytes) {
    // Blobs compare byte by byte under any collation; the one named lets SQLite use the value index.
    hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt=8209 AND val=?2 COLLATE NOCASE", key,
                 {nullptr, &*beyond.bytes}, seen, out);
  } else if (hr >= 0) {
    hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt=8209", key, {}, seen, out);
  }
  return hr;
}

}  // namespace

HRESULT QueryIndex::Candidates(StoreTransaction& txn, const std::u16string& name, const std::u16string& text,
                               std::vector<GUID>* out) {
  out->clear();
  Store& store = txn.GetStore();
  std::u16string key = StoreNameKey(name);
  std::unordered_set<GUID> seen;
  HRESULT hr = CollectCommitted(store, key, text, &seen, out);
  if (hr < 0) return hr;
  for (const auto& [row, attribute] : txn.Changes().attrs) {
    if (std::get<1>(row) == key && seen.insert(std::get<0>(row)).second) out->push_back(std::get<0>(row));
  }
  return S_OK;
}
