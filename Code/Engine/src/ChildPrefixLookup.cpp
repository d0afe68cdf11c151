#include "ChildPrefixLookup.h"

#include "StoreCounters.h"

#include <Com/AutomationTypes.h>

#include <sqlite3.h>

#include <cstring>
#include <unordered_set>

namespace {

constexpr size_t kMostForms = 32;  // LookalikeForms makes at most 2^5

// One part per form: ?1 the name key, ?2 the parent, ?3 the role (when given), then each form's range.
std::string BuildStatement(size_t forms, bool anyRole) {
  std::string sql;
  for (size_t i = 0; i < forms; ++i) {
    const std::string from = "?" + std::to_string(4 + 2 * i), to = "?" + std::to_string(5 + 2 * i);
    sql += std::string(i ? " UNION ALL " : "") +
           "SELECT a.item, a.vt, a.val FROM attrs a WHERE a.namekey=?1 AND a.vt=8 AND a.val >= " + from +
           " COLLATE NOCASE AND a.val < " + to + " COLLATE NOCASE AND a.vto>=1e9 AND a.level=x'' AND EXISTS(SELECT 1 "
           "FROM links l WHERE l.child=a.item AND l.parent=?2" + (anyRole ? "" : " AND l.role=?3") +
           " AND l.vto>=1e9 AND l.deleted=0)";
  }
  return sql;
}

// The statement's text, made once per count of forms and kind of role: the store's statement cache finds a text
// it met before by its address.
const char* Statement(size_t forms, bool anyRole) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    for (size_t n = 1; n <= kMostForms; ++n) {
      made.push_back(BuildStatement(n, false));
      made.push_back(BuildStatement(n, true));
    }
    return made;
  }();
  return texts[2 * (forms - 1) + (anyRole ? 1 : 0)].c_str();
}

}  // namespace

HRESULT ChildPrefixLookup::Texts(StoreTransaction& txn, const GUID& parent, const GUID* role,
                                 const std::u16string& name, const std::vector<std::u16string>& forms,
                                 std::vector<std::u16string>* out) {
  Store& store = txn.GetStore();
  if (store.IsServer() || txn.IsHistory() || txn.HasChanges() || forms.empty() || forms.size() > kMostForms)
    return S_FALSE;
  const std::u16string key = StoreNameKey(name);
  std::vector<std::u16string> ends;
  for (const std::u16string& form : forms) ends.push_back(form + u"\U0010FFFF");
  auto lock = store.ReadLock();
  sqlite3_stmt* st = store.Prepare(Statement(forms.size(), role == nullptr));
  if (!st) return KSCI_E_UNEXPECTED;
  StoreBindText(st, 1, key);
  sqlite3_bind_blob(st, 2, &parent, sizeof parent, SQLITE_TRANSIENT);
  if (role) sqlite3_bind_blob(st, 3, role, sizeof *role, SQLITE_TRANSIENT);
  for (size_t i = 0; i < forms.size(); ++i) {
    StoreBindText(st, static_cast<int>(4 + 2 * i), forms[i]);
    StoreBindText(st, static_cast<int>(5 + 2 * i), ends[i]);
  }
  std::unordered_set<GUID> seen;
  StoreValue value;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(st, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
    StoreReadColumnValue(st, 1, 2, &value);
    if (value.vt == VT_BSTR && seen.insert(id).second) out->push_back(value.s);
  }
  sqlite3_reset(st);
  store.Counters().Add(StoreCounters::LogicalReads, 1);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading the names of the children");
}
