#include "QueryIndex.h"

#include "QueryCriterion.h"
#include "QueryServerIndex.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// One operand of a lookup: the text itself (text rows) or bytes (byte-array rows); none for a scan by type.
struct Operand {
  const std::u16string* text = nullptr;
  const std::vector<uint8_t>* bytes = nullptr;
};

// Where collected rows go: each item once into out (every row of any moment and level), or, for the rows of
// the present at the context-free level (current), each to rowFn with its value, or without one when the
// lookup's own condition decides that the row meets criterion.
struct Sink {
  bool current = false;
  std::unordered_set<GUID> seen;
  std::vector<GUID>* out = nullptr;
  const QueryIndex::RowFn* rowFn = nullptr;
  const QueryCriterion* criterion = nullptr;  // current sinks only
  const std::vector<QueryIndex::LinkCondition>* conditions = nullptr;  // current sinks only
  StoreValue value;  // reused from row to row
};

// The first parameter number of the link conditions' roles (the lookups use ?1 to ?3), and of their parents.
constexpr int kFirstRoleParameter = 10;
constexpr int kFirstParentParameter = 20;

// A link condition on the row's item (attrs.item), its role in parameter ?k (its parent, if any, in ?k+10).
std::string ConditionSql(const QueryIndex::LinkCondition& condition, int k) {
  const std::string role = "?" + std::to_string(k);
  if (condition.parent) {
    return " AND EXISTS(SELECT 1 FROM links WHERE child=attrs.item AND role=" + role + " AND parent=?" +
           std::to_string(k + kFirstParentParameter - kFirstRoleParameter) + " AND vto>=1e9 AND deleted=0" +
           (condition.anyLevel ? "" : " AND level=zeroblob(16)") + ")";  // a link's context-free level: the null GUID
  }
  if (condition.toParent) {
    return " AND (EXISTS(SELECT 1 FROM links WHERE child=attrs.item AND role=" + role +
           " AND vto>=1e9 AND deleted=0) OR (attrs.item=" + role + " AND EXISTS(SELECT 1 FROM items WHERE class=" +
           role + " AND vto>=1e9)))";
  }
  return " AND (EXISTS(SELECT 1 FROM links WHERE parent=attrs.item AND role=" + role +
         " AND vto>=1e9 AND deleted=0) OR EXISTS(SELECT 1 FROM items WHERE id=attrs.item AND class=" + role +
         " AND vto>=1e9))";
}

// The rows of the index a lookup reads: item, vt, val (item alone when the lookup decides); current rows only
// for a current sink. Under that restriction an item has one row per name, which lies in one of the disjoint
// type groups the lookups read.
std::string Sql(const Sink& sink, const std::string& where, bool decided = false) {
  std::string sql = std::string(decided ? "SELECT item" : "SELECT item, vt, val") +
                    " FROM attrs WHERE namekey=?1 AND " + where + (sink.current ? " AND vto>=1e9 AND level=x''" : "");
  if (!sink.conditions) return sql;
  for (size_t i = 0; i < sink.conditions->size(); ++i) {
    sql += ConditionSql((*sink.conditions)[i], kFirstRoleParameter + static_cast<int>(i));
  }
  return sql;
}

// What a statement's text is made of besides its conditions on the value: the sink's kind, whether the lookup
// decides, and each link condition's kind (its roles and parents are parameters).
std::string ShapeOf(const Sink& sink, bool decided) {
  std::string shape{sink.current ? 'c' : 'a', decided ? 'd' : 'r'};
  for (size_t i = 0; sink.conditions && i < sink.conditions->size(); ++i) {
    const QueryIndex::LinkCondition& c = (*sink.conditions)[i];
    shape += c.parent ? (c.anyLevel ? 'P' : 'p') : (c.toParent ? 'u' : 'd');
  }
  return shape;
}

// A statement's text, built once per thread for each shape (key): a point lookup otherwise spends about as
// long building its text, and finding its prepared statement by that text, as SQLite spends reading the index.
// The text stays at its address, so that the store finds the prepared statement by the address first.
template <class Build>
const char* CachedSql(const std::string& key, const Build& build) {
  constexpr size_t kMostTexts = 256;  // the shapes are few: a bound all the same
  thread_local std::unordered_map<std::string, std::string> texts;
  auto it = texts.find(key);
  if (it != texts.end()) return it->second.c_str();
  if (texts.size() >= kMostTexts) texts.clear();
  return texts.emplace(key, build()).first->second.c_str();
}

// Sql's text, from the cache.
const char* SqlText(const Sink& sink, const std::string& where, bool decided = false) {
  return CachedSql(ShapeOf(sink, decided) + '\x1f' + where, [&] { return Sql(sink, where, decided); });
}

// Steps st (columns item, vt, val; item alone when decided) into sink; the last step's result.
int Gather(sqlite3_stmt* st, Sink& sink, bool decided = false) {
  // The conditions outlive the steps below, and the store clears a statement's parameters before its next use:
  // their IDs are bound where they are, not copied.
  for (size_t i = 0; sink.conditions && i < sink.conditions->size(); ++i) {
    const GUID& role = (*sink.conditions)[i].role;
    sqlite3_bind_blob(st, kFirstRoleParameter + static_cast<int>(i), &role, sizeof role, SQLITE_STATIC);
    if (const std::optional<GUID>& parent = (*sink.conditions)[i].parent) {
      sqlite3_bind_blob(st, kFirstParentParameter + static_cast<int>(i), &*parent, sizeof *parent, SQLITE_STATIC);
    }
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    GUID id{};
    if (sqlite3_column_bytes(st, 0) == sizeof id) std::memcpy(&id, sqlite3_column_blob(st, 0), sizeof id);
    if (decided || (sink.current && sqlite3_column_type(st, 1) == SQLITE_NULL)) {
      (*sink.rowFn)(id, nullptr);
    } else if (sink.current) {
      StoreReadColumnValue(st, 1, 2, &sink.value);
      (*sink.rowFn)(id, &sink.value);
    } else if (sink.seen.insert(id).second) {
      sink.out->push_back(id);
    }
  }
  sqlite3_reset(st);
  return rc;
}

// Binds an operand (text or bytes; none binds nothing) to parameter k; true when it bound one.
bool BindOperand(sqlite3_stmt* st, int k, const Operand& operand) {
  if (operand.text) {
    StoreBindText(st, k, *operand.text);
  } else if (operand.bytes) {
    sqlite3_bind_blob(st, k, operand.bytes->data(), static_cast<int>(operand.bytes->size()), SQLITE_TRANSIENT);
  }
  return operand.text || operand.bytes;
}

HRESULT Collect(Store& store, const std::string& where, const std::u16string& key, Operand operand, Sink& sink,
                bool decided = false) {
  sqlite3_stmt* st = store.Prepare(SqlText(sink, where, decided));
  if (!st) return KSCI_E_UNEXPECTED;
  StoreBindText(st, 1, key);
  BindOperand(st, 2, operand);
  const int rc = Gather(st, sink, decided);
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

// A part of the index that a lookup of a text reads: its condition, with its operand (if any) in ?2.
struct TextTerm {
  const char* where;
  Operand operand;
};

// The parts a lookup of text reads: the texts equal to it with ASCII letters folded (the comparison decides
// there: a text equal so is equal with every letter folded), and the values of other types a comparison
// converting the text may find equal (beyond must outlive the terms).
std::vector<TextTerm> TextTerms(const std::u16string& text, const BeyondText& beyond) {
  std::vector<TextTerm> terms{{"vt=8 AND val=?2 COLLATE NOCASE", {&text, nullptr}}};
  if (beyond.numeric) {
    terms.push_back({"vt BETWEEN 1 AND 7", {}});
    terms.push_back({"vt>8 AND vt<>8209", {}});
  }
  // Blobs compare byte by byte under any collation; the one named lets SQLite use the value index.
  if (beyond.bytes) terms.push_back({"vt=8209 AND val=?2 COLLATE NOCASE", {nullptr, &*beyond.bytes}});
  else terms.push_back({"vt=8209", {}});
  return terms;
}

// The rows the parts name, in one statement: the parts are joined with UNION ALL (the sink keeps each item once,
// and no temporary table is needed as OR would), so that a lookup pays one statement's cost (a read of the
// database begun and ended) rather than one per part. With ownRowsDecided, the first part's rows come with their
// vt and val read as NULL: the lookup has decided them.
HRESULT CollectUnion(Store& store, const std::u16string& key, const std::vector<TextTerm>& terms, Sink& sink,
                     bool ownRowsDecided) {
  std::string shape = ShapeOf(sink, false) + (ownRowsDecided ? 'o' : '-');
  for (const TextTerm& term : terms) shape += '\x1f' + std::string(term.where);
  const char* sql = CachedSql(shape, [&] {
    std::string text;
    int parameter = 1;  // ?1 is the name
    for (size_t i = 0; i < terms.size(); ++i) {
      std::string where = terms[i].where;
      const size_t at = where.find("?2");
      if (at != std::string::npos) where.replace(at, 2, "?" + std::to_string(++parameter));
      std::string part = Sql(sink, where);
      if (i == 0 && ownRowsDecided) part.replace(0, std::strlen("SELECT item, vt, val"), "SELECT item, NULL, NULL");
      text += (i ? " UNION ALL " : "") + part;
    }
    return text;
  });
  sqlite3_stmt* st = store.Prepare(sql);
  if (!st) return KSCI_E_UNEXPECTED;
  StoreBindText(st, 1, key);
  int parameter = 2;  // the next operand's, in the order the parts were numbered
  for (const TextTerm& term : terms) {
    if (BindOperand(st, parameter, term.operand)) ++parameter;
  }
  const int rc = Gather(st, sink);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading the value index");
}

HRESULT CollectCommitted(Store& store, const std::u16string& key, const std::u16string& text,
                         Sink& sink) {
  const BeyondText beyond = Classify(text);
  // For a current sink, the parts of TextTerms in one statement, the text's own rows decided.
  if (sink.current) return CollectUnion(store, key, TextTerms(text, beyond), sink, true);
  HRESULT hr = S_OK;
  for (const TextTerm& term : TextTerms(text, beyond)) {
    hr = Collect(store, term.where, key, term.operand, sink, false);
    if (hr < 0) return hr;
  }
  return hr;
}

// Every item whose rows of any moment and level the lookups of the first text (TextTerms) and of the other
// texts (equal with ASCII letters folded) name, in one statement: the index is searched once per part.
HRESULT CollectTextForms(Store& store, const std::u16string& key, const std::vector<std::u16string>& texts,
                         Sink& sink) {
  const BeyondText beyond = Classify(texts.front());
  std::vector<TextTerm> terms = TextTerms(texts.front(), beyond);
  for (size_t i = 1; i < texts.size(); ++i) terms.push_back({terms.front().where, {&texts[i], nullptr}});
  return CollectUnion(store, key, terms, sink, false);
}

// Every stored type whose rows hold a number or a date in val, and the others a comparison converts to.
constexpr const char* kNumberTypes = "(2,3,4,5,7,16,17,18,19,20,21,22,23)";
constexpr const char* kOtherTypes = "(6,8,10,11,8209)";

constexpr uint16_t kNumberTypeList[] = {2, 3, 4, 5, 7, 16, 17, 18, 19, 20, 21, 22, 23};

// For a current sink: per stored number type, the rows whose value compares with the operand converted to that
// type as the criterion asks. A comparison converts the operand to the stored type and compares numbers, as
// SQLite compares val with the converted operand, so the lookup decides; a type the operand does not convert to
// has no row that meets it.
HRESULT CollectNumbersExactly(Store& store, const std::u16string& key, ULONG code, Sink& sink) {
  static const char* const kCompare[] = {"=", "<", "<=", ">=", ">"};
  const std::string where = std::string("vt=?2 AND val ") + kCompare[code - 1] + " ?3 COLLATE NOCASE";
  sqlite3_stmt* st = store.Prepare(SqlText(sink, where, true));
  if (!st) return KSCI_E_UNEXPECTED;
  for (uint16_t vt : kNumberTypeList) {
    const std::optional<StoreValue>& operand = sink.criterion->OperandAs(vt);
    if (!operand) continue;
    StoreBindText(st, 1, key);
    sqlite3_bind_int(st, 2, vt);
    if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) sqlite3_bind_double(st, 3, operand->d);
    else sqlite3_bind_int64(st, 3, operand->i);
    const int rc = Gather(st, sink, true);
    if (rc != SQLITE_DONE) return store.SqlError(rc, "reading the value index");
  }
  return Collect(store, std::string("vt IN ") + kOtherTypes, key, {}, sink);
}

HRESULT CollectRange(Store& store, const std::u16string& key, ULONG code, double x, Sink& sink) {
  if (sink.current) return CollectNumbersExactly(store, key, code, sink);
  // The value index orders val under NOCASE: a comparison must name that collation for SQLite to search the
  // index by it (it changes nothing for numbers).
  std::string where;
  switch (code) {
    case 1: where = "val >= ?2 COLLATE NOCASE AND val <= ?3 COLLATE NOCASE"; break;
    case 2:
    case 3: where = "val <= ?3 COLLATE NOCASE"; break;
    default: where = "val >= ?2 COLLATE NOCASE"; break;  // 4, 5
  }
  sqlite3_stmt* st = store.Prepare(SqlText(sink, std::string("vt IN ") + kNumberTypes + " AND " + where));
  if (!st) return KSCI_E_UNEXPECTED;
  StoreBindText(st, 1, key);
  // A stored integer compares with the operand rounded to an integer: widen the range by one unless the operand
  // is whole already.
  const double widen = x == std::floor(x) ? 0 : 1;
  if (code != 2 && code != 3) sqlite3_bind_double(st, 2, x - widen);
  if (code <= 3) sqlite3_bind_double(st, 3, x + widen);
  const int rc = Gather(st, sink);
  if (rc != SQLITE_DONE) return store.SqlError(rc, "reading the value index");
  return Collect(store, std::string("vt IN ") + kOtherTypes, key, {}, sink);
}

// The text rows from the prefix up to the prefix followed by the last code point, under the index's collation.
HRESULT CollectTextPrefix(Store& store, const std::u16string& key, const std::u16string& prefix, Sink& sink,
                          bool decided = false) {
  const std::u16string end = prefix + u"\U0010FFFF";
  sqlite3_stmt* st =
      store.Prepare(SqlText(sink, "vt=8 AND val >= ?2 COLLATE NOCASE AND val < ?3 COLLATE NOCASE", decided));
  if (!st) return KSCI_E_UNEXPECTED;
  StoreBindText(st, 1, key);
  StoreBindText(st, 2, prefix);
  StoreBindText(st, 3, end);
  const int rc = Gather(st, sink, decided);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "reading the value index");
}

HRESULT CollectPrefix(Store& store, const std::u16string& key, const std::u16string& prefix,
                      Sink& sink) {
  // A text in the prefix's range begins with the prefix (ASCII letters folded, so with every letter folded): the
  // range decides.
  if (HRESULT hr = CollectTextPrefix(store, key, prefix, sink, sink.current); FAILED(hr)) return hr;
  // Other values compare by their text form, whose beginning can be anything ("-" begins a negative number's,
  // which is no number itself): all of them are read.
  HRESULT hr = Collect(store, std::string("vt IN ") + kNumberTypes, key, {}, sink);
  if (hr >= 0) hr = Collect(store, "vt IN (6,10,11)", key, {}, sink);
  if (hr >= 0) hr = Collect(store, "vt=8209", key, {}, sink);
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

namespace {

// Whether the index serves the criterion, and its operand as a text or a number.
bool Servable(ULONG code, const VARIANT& operand, std::u16string* text, double* x) {
  // The index's NOCASE comparison ends where both texts hold a NUL: it cannot tell texts apart after one.
  const bool isText = operand.vt == VT_BSTR && SysStringLen(operand.bstrVal) > 0 &&
                      std::u16string_view(operand.bstrVal, SysStringLen(operand.bstrVal)).find(u'\0') ==
                          std::u16string_view::npos;
  const bool isNumber = NumberOf(operand, x) && std::isfinite(*x);
  if (!((isText && (code == 1 || code == 13)) || (isNumber && code >= 1 && code <= 5))) return false;
  if (isText) text->assign(operand.bstrVal, SysStringLen(operand.bstrVal));
  return true;
}

HRESULT CollectAll(Store& store, const std::u16string& key, ULONG code, const std::u16string& text, double x,
                   Sink& sink) {
  auto lock = store.ReadLock();
  if (text.empty()) return CollectRange(store, key, code, x, sink);
  return code == 1 ? CollectCommitted(store, key, text, sink) : CollectPrefix(store, key, text, sink);
}

}  // namespace

namespace {

// A server store's lookup of the criterion (QueryServerIndex).
QueryServerIndex::Lookup ServerLookup(const std::u16string& key, const QueryCriterion& criterion,
                                      const std::u16string& text, bool current) {
  QueryServerIndex::Lookup lookup;
  lookup.key = key;
  lookup.criterion = &criterion;
  lookup.current = current;
  if (!text.empty() && criterion.Code() == 1) {
    BeyondText beyond = Classify(text);
    lookup.numericText = beyond.numeric;
    lookup.textBytes = std::move(beyond.bytes);
  }
  return lookup;
}

}  // namespace

HRESULT QueryIndex::Candidates(StoreTransaction& txn, const std::u16string& name, ULONG code, const VARIANT& operand,
                               std::vector<GUID>* out) {
  out->clear();
  std::u16string text;
  double x = 0;
  const bool server = txn.GetStore().IsServer();
  if (!Servable(code, operand, &text, &x) && !(server && QueryServerIndex::Filters(code, operand))) return S_FALSE;
  const std::u16string key = StoreNameKey(name);
  Sink sink;
  sink.out = out;
  HRESULT hr = S_OK;
  if (server) {
    const QueryCriterion criterion(code, operand);
    hr = QueryServerIndex::Rows(txn.GetStore(), ServerLookup(key, criterion, text, false),
                                [&](const GUID& id, const StoreValue*) {
                                  if (sink.seen.insert(id).second) out->push_back(id);
                                });
  } else {
    hr = CollectAll(txn.GetStore(), key, code, text, x, sink);
  }
  if (hr != S_OK) return hr;
  return txn.ForEachPendingItemWithAttribute(key, [&](const GUID& id) {
    if (sink.seen.insert(id).second) out->push_back(id);
  });
}

HRESULT QueryIndex::TextCandidates(StoreTransaction& txn, const std::u16string& name,
                                   const std::vector<std::u16string>& texts, std::vector<GUID>* out) {
  out->clear();
  if (txn.GetStore().IsServer() || texts.empty()) return S_FALSE;
  const std::u16string key = StoreNameKey(name);
  Sink sink;
  sink.out = out;
  auto lock = txn.GetStore().ReadLock();
  const HRESULT hr = CollectTextForms(txn.GetStore(), key, texts, sink);
  return hr < 0 ? hr : S_OK;
}

bool QueryIndex::CriterionTextForms(const std::u16string& text, std::vector<std::u16string>* forms) {
  return LookalikeForms(text, {{u'i', u'I', u'\u0131'}, {u's', u'S', u'\u017F'}}, forms);
}

bool QueryIndex::LookalikeForms(const std::u16string& text, std::initializer_list<Lookalike> lookalikes,
                                std::vector<std::u16string>* forms) {
  constexpr size_t kMostLetters = 5;
  std::vector<std::pair<size_t, char16_t>> letters;  // position, the character that may stand there
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0 || c >= 0x80) return false;
    for (const Lookalike& l : lookalikes) {
      if (c == l.lower || c == l.upper) letters.emplace_back(i, l.other);
    }
  }
  if (letters.size() > kMostLetters) return false;
  forms->clear();
  for (size_t mask = 0; mask < (size_t{1} << letters.size()); ++mask) {
    std::u16string form = text;
    for (size_t b = 0; b < letters.size(); ++b) {
      if (mask & (size_t{1} << b)) form[letters[b].first] = letters[b].second;
    }
    forms->push_back(std::move(form));
  }
  return true;
}

HRESULT QueryIndex::TextPrefixCandidates(StoreTransaction& txn, const std::u16string& name,
                                         const std::vector<std::u16string>& prefixes, std::vector<GUID>* out) {
  out->clear();
  const std::u16string key = StoreNameKey(name);
  Sink sink;
  sink.out = out;
  Store& store = txn.GetStore();
  for (const std::u16string& prefix : prefixes) {
    if (prefix.empty()) return E_INVALIDARG;
    HRESULT hr = S_OK;
    if (store.IsServer()) {
      VARIANT operand;
      operand.vt = VT_BSTR;
      operand.bstrVal = SysAllocStringLen(prefix.data(), static_cast<UINT>(prefix.size()));
      if (!operand.bstrVal) return CvSetErrorInfo(E_OUTOFMEMORY, u"Engine", u"Out of memory.");
      const QueryCriterion criterion(13, operand);
      hr = QueryServerIndex::Rows(store, ServerLookup(key, criterion, prefix, false),
                                  [&](const GUID& id, const StoreValue*) {
                                    if (sink.seen.insert(id).second) out->push_back(id);
                                  });
      VariantClear(&operand);
    } else {
      auto lock = store.ReadLock();
      hr = CollectTextPrefix(store, key, prefix, sink);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT QueryIndex::VisibleRows(StoreTransaction& txn, const std::u16string& name, const QueryCriterion& criterion,
                                const RowFn& fn, const std::vector<LinkCondition>& conditions) {
  std::u16string text;
  double x = 0;
  const bool server = txn.GetStore().IsServer();
  if (!Servable(criterion.Code(), criterion.Operand(), &text, &x) &&
      !(server && QueryServerIndex::Filters(criterion.Code(), criterion.Operand()))) {
    return S_FALSE;
  }
  if (server) {
    QueryServerIndex::Lookup lookup = ServerLookup(StoreNameKey(name), criterion, text, true);
    lookup.conditions = conditions.empty() ? nullptr : &conditions;
    return QueryServerIndex::Rows(txn.GetStore(), lookup, fn);
  }
  Sink sink;
  sink.current = true;
  sink.rowFn = &fn;
  sink.criterion = &criterion;
  sink.conditions = conditions.empty() ? nullptr : &conditions;
  return CollectAll(txn.GetStore(), StoreNameKey(name), criterion.Code(), text, x, sink);
}

HRESULT QueryIndex::EveryItemWithVisibleRow(StoreTransaction& txn, const std::u16string& name,
                                            const QueryCriterion& criterion, const RowFn& fn) {
  std::u16string text;
  double x = 0;
  if (!txn.GetStore().IsServer() || (!Servable(criterion.Code(), criterion.Operand(), &text, &x) &&
                                     !QueryServerIndex::Filters(criterion.Code(), criterion.Operand()))) {
    return S_FALSE;
  }
  return QueryServerIndex::EveryItemRows(txn.GetStore(), ServerLookup(StoreNameKey(name), criterion, text, true),
                                         txn.ReadMoment(), fn);
}

HRESULT QueryIndex::JoinedVisibleRows(StoreTransaction& txn, const std::vector<std::u16string>& names,
                                      const std::vector<QueryCriterion>& criteria, const JoinedFn& fn) {
  if (!txn.GetStore().IsServer() || names.size() != criteria.size()) return S_FALSE;
  std::vector<QueryServerIndex::Lookup> lookups;
  for (size_t i = 0; i < names.size(); ++i) {
    const QueryCriterion& criterion = criteria[i];
    std::u16string text;
    double x = 0;
    if (!Servable(criterion.Code(), criterion.Operand(), &text, &x) &&
        !QueryServerIndex::Filters(criterion.Code(), criterion.Operand())) {
      return S_FALSE;
    }
    lookups.push_back(ServerLookup(StoreNameKey(names[i]), criterion, text, true));
  }
  return QueryServerIndex::JoinedRows(txn.GetStore(), lookups, fn);
}
