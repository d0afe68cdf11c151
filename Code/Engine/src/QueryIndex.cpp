#include "QueryIndex.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

namespace {

// Database files whose value index is known to exist (process-wide).
std::mutex indexedGuard;
std::set<std::string> indexed;  // guarded by indexedGuard

HRESULT Collect(Store& store, const char* sql, const std::u16string& key, const std::u16string* text,
                std::unordered_set<GUID>* seen, std::vector<GUID>* out) {
  sqlite3_stmt* st = store.Prepare(sql);
  if (!st) return KSCI_E_UNEXPECTED;
  sqlite3_bind_text16(st, 1, key.data(), static_cast<int>(key.size() * 2), SQLITE_TRANSIENT);
  if (text) sqlite3_bind_text16(st, 2, text->data(), static_cast<int>(text->size() * 2), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(st, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
    if (seen->insert(id).second) out->push_back(id);
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading the value index");
}

// Whether a text operand converts to some type other than text, so that a stored value of that type might
// compare equal to it; when it does not, rows holding such values cannot match and need not be read.
bool ConvertsBeyondText(const std::u16string& text) {
  VARIANT operand, converted;
  operand.vt = VT_BSTR;
  operand.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  bool converts = !operand.bstrVal;  // when in doubt, read them
  static const VARTYPE kTypes[] = {VT_R8, VT_DATE, VT_BOOL, VT_CY, static_cast<VARTYPE>(VT_ARRAY | VT_UI1)};
  for (VARTYPE vt : kTypes) {
    VariantInit(&converted);
    if (!converts && VariantChangeType(&converted, &operand, 0, vt) >= 0) converts = true;
    VariantClear(&converted);
  }
  VariantClear(&operand);
  return converts;
}

}  // namespace

HRESULT QueryIndex::EnsureIndex(Store& store) {
  std::lock_guard<std::mutex> guard(indexedGuard);
  if (indexed.count(store.Path())) return S_OK;
  int rc = sqlite3_exec(store.Db(), "CREATE INDEX IF NOT EXISTS attrs_value ON attrs(namekey, vt, val COLLATE NOCASE)",
                        nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return store.SqlError(rc, "creating the value index");
  indexed.insert(store.Path());
  return S_OK;
}

HRESULT QueryIndex::Candidates(StoreTransaction& txn, const std::u16string& name, const std::u16string& text,
                               std::vector<GUID>* out) {
  out->clear();
  Store& store = txn.GetStore();
  std::u16string key = StoreNameKey(name);
  std::unordered_set<GUID> seen;
  {
    auto lock = store.Lock();
    HRESULT hr = EnsureIndex(store);
    if (hr >= 0) {
      hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt=8 AND val=?2 COLLATE NOCASE", key, &text,
                   &seen, out);
    }
    bool beyondText = ConvertsBeyondText(text);
    if (hr >= 0 && beyondText) {
      hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt BETWEEN 1 AND 7", key, nullptr, &seen,
                   out);
    }
    if (hr >= 0 && beyondText) {
      hr = Collect(store, "SELECT item FROM attrs WHERE namekey=?1 AND vt>8", key, nullptr, &seen, out);
    }
    if (hr < 0) return hr;
  }
  for (const auto& [row, attribute] : txn.Changes().attrs) {
    if (std::get<1>(row) == key && seen.insert(std::get<0>(row)).second) out->push_back(std::get<0>(row));
  }
  return S_OK;
}
