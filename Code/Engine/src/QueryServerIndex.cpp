#include "QueryServerIndex.h"

#include "PgNameStatistics.h"
#include "PgRows.h"
#include "PgStoreSchema.h"
#include "QueryCriterion.h"
#include "StoreCounters.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kNumberTypes[] = {2, 3, 4, 5, 7, 16, 17, 18, 19, 20, 21, 22, 23};
// The types that compare by their number (QueryCriterion compares the value's ival or dval with the operand
// converted to its type): the stored number types, currency, error codes and booleans.
constexpr uint16_t kNumberKeyedTypes[] = {2, 3, 4, 5, 6, 7, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23};
constexpr size_t kBatch = 2000;  // items per statement when values are read for a set of items
constexpr size_t kDenseBatch = 20000;  // items per statement when a dense set is read by ranges of IDs

// Every stored type but texts and byte arrays, as a list in SQL (a list lets the server search attrs_value by it).
std::string OtherThanTextOrBytes() {
  std::string list;
  for (uint16_t vt : kNumberKeyedTypes) list += (list.empty() ? "(" : ", ") + std::to_string(vt);
  return list + ")";
}

bool IsFloatType(uint16_t vt) { return vt == VT_R4 || vt == VT_R8 || vt == VT_DATE; }

PgRows* ServerRows(Store& store) { return dynamic_cast<PgRows*>(&store.BackEnd()); }

// A LIKE pattern (escape character '\') that the folded form (kPgFoldedText) of every text equal to `text` without
// case matches, or (prefix) of every text beginning so. Characters are compared by their upper case, one UTF-16
// unit at a time: an ASCII character stands for its letter in either case (and the dotless i and long s, which the
// folded form turns into i and s), and so do those two letters; any other character of the basic plane matches
// any one character; a character beyond it (a surrogate pair, which has no case) matches only itself.
// characters: the pattern for the first that many characters of the column's text only (as kPgIndexedText
// takes them), a prefix of every longer text.
std::string FoldedPattern(const std::u16string& text, bool prefix, size_t characters = std::string::npos) {
  const std::string stored = PgRows::TextParam(text);  // as the column holds it (NUL and backslash escaped)
  std::string pattern;
  for (size_t i = 0; i < stored.size(); --characters) {
    if (characters == 0) return pattern + '%';
    const unsigned char c = static_cast<unsigned char>(stored[i]);
    if (c < 0x80) {
      if (c == '\\' || c == '%' || c == '_') pattern += '\\';
      pattern += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const std::string sequence = stored.substr(i, length);
    if (sequence == "\xC4\xB1") pattern += 'i';       // dotless i
    else if (sequence == "\xC5\xBF") pattern += 's';  // long s
    else if (length == 4) pattern += sequence;
    else pattern += '_';
    i += length;
  }
  if (prefix) pattern += '%';
  return pattern;
}

enum : ULONG {
  kEqual = 1, kContains = 7, kNotContains = 8, kDiffers = 10, kLike = 11, kNotBeginsWith = 12, kEndsWith = 14,
  kWildcard = 15
};

// A LIKE pattern that the folded form of every text meeting a text criterion no index serves matches: contains,
// ends with, or a wildcard match ("*" any run, "?" one UTF-16 unit, "\" takes the next unit literally). A "?"
// becomes "%", not "_": one UTF-16 unit is a whole character or half of one beyond the basic plane.
std::string FilterPattern(ULONG code, const std::u16string& text) {
  if (code == kContains) return '%' + FoldedPattern(text, false) + '%';
  if (code == kEndsWith) return '%' + FoldedPattern(text, false);
  std::string pattern;
  std::u16string literal;  // the units since the last wildcard, escapes resolved
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'*' || text[i] == u'?') {
      pattern += FoldedPattern(literal, false) + '%';
      literal.clear();
      continue;
    }
    if (text[i] == u'\\' && i + 1 < text.size()) ++i;
    literal += text[i];
  }
  return pattern + FoldedPattern(literal, false);
}

// The LIKE pattern of the positive form of a negation the server narrows (QueryServerIndex::NarrowsNegation).
std::string PositivePattern(ULONG code, const std::u16string& text) {
  if (code == kNotContains) return FilterPattern(kContains, text);
  return FoldedPattern(text, code == kNotBeginsWith);
}

// The number keys (kPgNumberKey) that an equality with a number may meet, as a double precision[] parameter: the
// operand converted to each such type that it converts to, and NaN, the key of every other value (texts and byte
// arrays compare by their own conversions: all of them are read, as the branches of other comparisons read them).
// None when a conversion gives no finite number (the key NaN would stand for every text, not for the number).
std::optional<std::string> NumberKeys(const QueryCriterion& criterion) {
  std::vector<double> keys;
  for (uint16_t vt : kNumberKeyedTypes) {
    const std::optional<StoreValue>& converted = criterion.OperandAs(vt);
    if (!converted) continue;
    const double key = IsFloatType(vt) ? converted->d : static_cast<double>(converted->i);
    if (!std::isfinite(key)) return std::nullopt;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  std::string array = "{";
  for (double key : keys) array += PgRows::NumberParam(key) + ",";
  return array + "NaN}";
}

// The rows a criterion may meet, as conditions on attrs that any of them may meet (each one the value index serves
// apart); parameters from $2 on appended to params.
std::vector<std::string> Branches(const QueryServerIndex::Lookup& lookup, std::vector<PgParam>* params) {
  const QueryCriterion& criterion = *lookup.criterion;
  const VARIANT& operand = criterion.Operand();
  auto next = [&](std::string value) {
    params->push_back(std::move(value));
    return "$" + std::to_string(params->size());
  };
  if (QueryServerIndex::Filters(criterion.Code(), operand)) {
    // The texts whose folded form matches; a value of any other type compares by its text form: all of them.
    const std::u16string text(operand.bstrVal, SysStringLen(operand.bstrVal));
    return {std::string("sval IS NOT NULL AND ") + kPgFoldedText + " LIKE " + next(FilterPattern(criterion.Code(), text)),
            "sval IS NULL"};
  }
  if (operand.vt == VT_BSTR) {
    const std::u16string text(operand.bstrVal, SysStringLen(operand.bstrVal));
    const bool prefix = criterion.Code() == 13;
    // The index holds the folded texts' beginnings: the lookup narrows on the operand's beginning through it,
    // and a longer operand compares with the whole folded text too.
    const std::string pattern = FoldedPattern(text, prefix), beginning = FoldedPattern(text, prefix, kPgIndexedChars);
    std::string texts = std::string("sval IS NOT NULL AND ") + kPgIndexedText + " LIKE " + next(beginning);
    if (beginning != pattern) texts += std::string(" AND ") + kPgFoldedText + " LIKE " + next(pattern);
    std::vector<std::string> branches{texts};
    // Other stored types compare with the text converted: a number, date, boolean or currency only when the text
    // converts to one; the beginning of a value's text form can be anything, so begins-with reads them all.
    if (prefix || lookup.numericText) branches.push_back("vt IN " + OtherThanTextOrBytes());
    if (!prefix && lookup.textBytes) branches.push_back("vt=8209 AND bval=" + next(PgRows::BytesParam(*lookup.textBytes)));
    else branches.push_back("vt=8209");
    return branches;
  }
  if (criterion.Code() == kEqual) {
    if (std::optional<std::string> keys = NumberKeys(criterion))
      return {std::string(kPgNumberKey) + " = ANY(" + next(*keys) + "::double precision[])"};
  }
  // A comparison converts the operand to the stored type: per number type, the rows that compare with the operand
  // so converted; a type it does not convert to has none. Texts and bytes convert the operand in their own ways;
  // currency, booleans and error codes compare by their number too, but the range form reads them in full.
  static const char* const kCompare[] = {"=", "<", "<=", ">=", ">"};
  const char* compare = kCompare[criterion.Code() - 1];
  // The types whose converted operands are the same are asked together: fewer branches to plan and to look up.
  std::vector<std::pair<std::string, std::string>> groups;  // (column and value, the types)
  for (uint16_t vt : kNumberTypes) {
    const std::optional<StoreValue>& converted = criterion.OperandAs(vt);
    if (!converted) continue;
    const bool isFloat = IsFloatType(vt);
    const std::string value = isFloat ? "d" + PgRows::NumberParam(converted->d) : "i" + std::to_string(converted->i);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == value; });
    if (group == groups.end()) groups.emplace_back(value, std::to_string(vt));
    else group->second += ", " + std::to_string(vt);
  }
  std::vector<std::string> branches{"vt IN (6, 8, 10, 11, 8209)"};
  for (const auto& [value, types] : groups) {
    const bool isFloat = value[0] == 'd';
    branches.push_back("vt IN (" + types + ")" + (isFloat ? " AND dval IS NOT NULL AND dval" : " AND ival") +
                       compare + next(value.substr(1)) + (isFloat ? "::double precision" : "::bigint"));
  }
  return branches;
}

// Branches as one condition: any of them.
std::string AnyOf(const std::vector<std::string>& branches) {
  std::string sql;
  for (const std::string& branch : branches) sql += (sql.empty() ? "(" : " OR (") + branch + ")";
  return sql;
}

// Branches as one condition on the rows of the name whose key is parameter k. A number or date criterion's
// branches each name a list of types (Branches); under one test of the key, the server proved at every plan that
// the index scans' conditions imply the whole condition, each type of a list against each of another list, a third
// of the statement's planning for a few matches. Each such branch tests the key itself, then, the first as
// "namekey=k" and the others in another form of the same test (a test common to every branch the server would take
// out of them): the condition is the index scans' own and needs no proof. A text criterion's branches have one list
// at most, and keyed apart they cost more to plan and to recheck; a filter's would read the name's index entries
// once per branch.
std::string KeyedAnyOf(const std::string& k, const std::vector<std::string>& branches,
                       const QueryCriterion& criterion) {
  if (branches.size() == 1 || criterion.Operand().vt == VT_BSTR)
    return "namekey=" + k + " AND (" + AnyOf(branches) + ")";
  std::string sql;
  for (size_t i = 0; i < branches.size(); ++i)
    sql += (i ? " OR (namekey=ANY(ARRAY[" + k + "]) AND (" : "((namekey=" + k + " AND (") + branches[i] + "))";
  return sql + ")";
}

// A lookup's branches as one condition on the rows of the name whose key is parameter $1.
std::string KeyedCondition(const QueryServerIndex::Lookup& lookup, std::vector<PgParam>* params) {
  return KeyedAnyOf("$1", Branches(lookup, params), *lookup.criterion);
}

// A link condition on the row's item, its role in parameter k (see QueryIndex::LinkCondition): a live link, or the
// class pseudo-link.
std::string LinkPredicate(const QueryIndex::LinkCondition& condition, const std::string& k) {
  return std::string("EXISTS(SELECT 1 FROM links l WHERE ") + (condition.toParent ? "l.child" : "l.parent") +
         "=attrs.item AND l.role=" + k + " AND l.vto>=1e9 AND l.deleted=0)";
}
// A condition with a parent (only ever alone): a live link from it, at the context-free level unless anyLevel.
std::string ParentLinkPredicate(const QueryIndex::LinkCondition& condition, const std::string& role,
                                const std::string& parent, const std::string& contextFree) {
  return "EXISTS(SELECT 1 FROM links l WHERE l.child=attrs.item AND l.role=" + role + " AND l.parent=" + parent +
         " AND l.vto>=1e9 AND l.deleted=0" + (condition.anyLevel ? "" : " AND l.level=" + contextFree) + ")";
}
std::string ClassPredicate(const QueryIndex::LinkCondition& condition, const std::string& k) {
  if (condition.toParent) {
    return "(attrs.item=" + k + " AND EXISTS(SELECT 1 FROM items i WHERE i.class=" + k + " AND i.vto>=1e9))";
  }
  return "EXISTS(SELECT 1 FROM items i WHERE i.id=attrs.item AND i.class=" + k + " AND i.vto>=1e9)";
}

// A bytea[] parameter in the array's text form.
std::string IdArray(std::vector<GUID>::const_iterator first, std::vector<GUID>::const_iterator last) {
  std::string text = "{";
  for (auto it = first; it != last; ++it) {
    if (it != first) text += ',';
    text += "\"\\" + PgRows::GuidParam(*it) + "\"";  // the backslash of \x escaped inside the quotes
  }
  return text + "}";
}

// A read of the index: fn gets each row's item (column 0) with its value (columns 1-5), or null where the statement
// reads no value or the row has none (a null type: an outer join's missing row).
HRESULT ReadRows(Store& store, PgRows& rows, const std::string& sql, const std::vector<PgParam>& params,
                 const QueryIndex::RowFn& fn) {
  PgResult r;
  HRESULT hr = rows.ReadSql(sql, params, &r);
  if (FAILED(hr)) return hr;
  store.Counters().Add(StoreCounters::LogicalReads, 1);
  const bool values = r.Columns() > 1;
  for (int i = 0; i < r.Rows(); ++i) {
    const GUID item = PgRows::GuidColumn(r, i, 0);
    if (!values || r.IsNull(i, 1)) {
      fn(item, nullptr);
      continue;
    }
    const StoreValue value = PgRows::ValueColumns(r, i, 1);
    fn(item, &value);
  }
  return S_OK;
}

// Names whose criteria meet more rows than this are joined as the server plans; a name with fewer leads the join.
constexpr int kManyRows = 4096;

// A name's rows up to kManyRows + 1 as one table expression (sources: each branch's statement), every branch limited
// on its own: the server then plans it as an index scan that stops at the bound. Under one limit over all of them
// it plans each for all its rows, a bitmap scan that reads every entry of the name's index range first (a whole
// value's rows: a hundred milliseconds at a million items).
std::string LimitedRows(const std::vector<std::string>& sources) {
  const std::string limit = " LIMIT " + std::to_string(kManyRows + 1);
  // A single branch is limited once (the server refuses a second limit on a parenthesized one).
  if (sources.size() == 1) return sources[0] + limit;
  std::string rows;
  for (size_t b = 0; b < sources.size(); ++b) rows += (b ? " UNION ALL (" : "(") + sources[b] + limit + ")";
  return rows + limit;
}

// The items meeting every name's condition, led by name `first` whose rows `from` gives (a table, named r here):
// each other name's row of the item looked up by the table's key and tested there, one lookup per row when perRow
// (OFFSET 0 keeps it so), else joined as the server plans (by hashing one name's rows, say). The columns: the item,
// then each name's vt, ival, dval, sval, bval in the names' order.
std::string LedJoinSql(size_t first, const std::string& from, bool perRow, const std::vector<std::string>& conditions) {
  std::string columns = "SELECT r.item", joins;
  for (size_t i = 0; i < conditions.size(); ++i) {
    const std::string table = i == first ? "r" : "t" + std::to_string(i);
    columns += ", " + table + ".vt, " + table + ".ival, " + table + ".dval, " + table + ".sval, " + table + ".bval";
    if (i != first)
      joins += " CROSS JOIN LATERAL (SELECT vt, ival, dval, sval, bval FROM attrs WHERE attrs.item=r.item AND " +
               conditions[i] + (perRow ? " OFFSET 0) " : ") ") + table;
  }
  return columns + " FROM " + from + " r" + joins;
}

// The join when no name's sample shows its rows to be few, in one statement: each name's rows are read up to
// kManyRows + 1 (c counts them); when every name has at most kManyRows, the rows read are joined as they are; when
// some have more, the one with the fewest (the first on a tie) leads and the others are looked up per row; when
// every one has more, the first name's rows are joined with the others as the server plans. Only the way the counts
// choose runs (its condition is the server's to test once, before the rest). Counted in statements of their own
// ahead of the join, the names' rows were read twice, and the lookup waited for two more round trips.
std::string CountedJoinSql(const std::vector<std::vector<std::string>>& sources, const std::vector<std::string>& keyed,
                           const std::vector<std::string>& conditions) {
  const size_t n = sources.size();
  const std::string bound = std::to_string(kManyRows);
  auto count = [](size_t i) { return "n" + std::to_string(i); };
  auto rows = [](size_t i) { return "r" + std::to_string(i); };
  std::string sql = "WITH ", counts, allFew, allMany, together = "SELECT r0.item";
  for (size_t i = 0; i < n; ++i) {
    sql += rows(i) + " AS MATERIALIZED (" + LimitedRows(sources[i]) + "), ";
    counts += std::string(i ? ", " : "") + "(SELECT count(*) FROM " + rows(i) + ") AS " + count(i);
    allFew += std::string(i ? " AND " : "") + count(i) + " <= " + bound;
    allMany += std::string(i ? " AND " : "") + count(i) + " > " + bound;
    together += ", " + rows(i) + ".vt, " + rows(i) + ".ival, " + rows(i) + ".dval, " + rows(i) + ".sval, " + rows(i) +
                ".bval";
  }
  sql += "c AS MATERIALIZED (SELECT " + counts + ") " + together + " FROM r0";
  for (size_t i = 1; i < n; ++i) sql += " JOIN " + rows(i) + " ON " + rows(i) + ".item = r0.item";
  sql += " WHERE (SELECT " + allFew + " FROM c)";
  for (size_t i = 0; i < n; ++i) {
    std::string fewest = "NOT (" + allFew + ") AND " + count(i) + " <= " + bound;
    for (size_t j = 0; j < n; ++j) {
      if (j != i) fewest += " AND " + count(i) + (j < i ? " < " : " <= ") + count(j);
    }
    sql += " UNION ALL " + LedJoinSql(i, rows(i), true, conditions) + " WHERE (SELECT " + fewest + " FROM c)";
  }
  return sql + " UNION ALL " +
         LedJoinSql(0, "(SELECT item, vt, ival, dval, sval, bval FROM attrs WHERE " + keyed[0] + ")", false,
                    conditions) +
         " WHERE (SELECT " + allMany + " FROM c)";
}

// At most about how many current rows of its name an equality criterion meets, by the name's sample
// (PgNameStatistics): the most that one value holds, and every row of a type the lookup reads whatever its value
// (Branches). None for other criteria (ranges, beginnings, patterns), whose share the sample cannot tell.
HRESULT MostMatches(PgRows& rows, const QueryServerIndex::Lookup& lookup, std::optional<double>* out) {
  out->reset();
  const QueryCriterion& criterion = *lookup.criterion;
  if (criterion.Code() != 1 || QueryServerIndex::Filters(criterion.Code(), criterion.Operand())) return S_OK;
  PgNameStatistics::Sample sample;
  HRESULT hr = rows.NameStatistics().Get(rows, PgRows::KeyParam(lookup.key), &sample);
  if (FAILED(hr)) return hr;
  const int64_t compared = criterion.Operand().vt == VT_BSTR ? sample.texts : sample.numbers;
  // A value the sample holds once, or not at all, may still hold a few rows for each row sampled.
  const double ofOneValue = sample.mostOfOneValue > 1 ? static_cast<double>(sample.mostOfOneValue) : 3;
  *out = (ofOneValue + static_cast<double>(sample.sampled - compared)) * sample.rowsPerSampled;
  return S_OK;
}

// The name to lead by its sample, in *lead: the one whose criterion meets the fewest rows at most, when those are
// fewer than the names would be joined whole at. None: the names' rows are to be counted (CountedJoinSql).
HRESULT SampledLead(PgRows& rows, const std::vector<QueryServerIndex::Lookup>& lookups, std::optional<size_t>* lead) {
  double fewest = kManyRows;
  for (size_t i = 0; i < lookups.size(); ++i) {
    std::optional<double> most;
    HRESULT hr = MostMatches(rows, lookups[i], &most);
    if (FAILED(hr)) return hr;
    if (most && *most < fewest) fewest = *most, *lead = i;
  }
  return S_OK;
}

}  // namespace

bool QueryServerIndex::Filters(ULONG code, const VARIANT& operand) {
  return operand.vt == VT_BSTR && (code == kContains || code == kLike || code == kEndsWith || code == kWildcard);
}

bool QueryServerIndex::NarrowsNegation(ULONG code, const VARIANT& operand) {
  if (operand.vt != VT_BSTR) return false;
  return code == kNotContains || code == kNotBeginsWith || (code == kDiffers && SysStringLen(operand.bstrVal) > 0);
}

ULONG QueryServerIndex::PositiveCode(ULONG negation) {
  return negation == kNotContains ? kContains : negation == kNotBeginsWith ? 13 : 1;
}

HRESULT QueryServerIndex::Rows(Store& store, const Lookup& lookup, const QueryIndex::RowFn& fn) {
  PgRows* rows = ServerRows(store);
  if (!rows) return S_FALSE;
  std::vector<PgParam> params{PgRows::KeyParam(lookup.key)};
  std::string sql = std::string(lookup.current ? "SELECT item, vt, ival, dval, sval, bval" : "SELECT DISTINCT item") +
                    " FROM attrs WHERE " + KeyedCondition(lookup, &params);
  if (lookup.current) sql += " AND vto>=1e9 AND level='\\x'";
  const std::vector<QueryIndex::LinkCondition> none;
  const auto& conditions = lookup.current && lookup.conditions ? *lookup.conditions : none;
  if (conditions.size() == 1 && conditions[0].parent) {
    params.push_back(PgRows::GuidParam(conditions[0].role));
    params.push_back(PgRows::GuidParam(*conditions[0].parent));
    const size_t n = params.size();
    if (!conditions[0].anyLevel) params.push_back(PgRows::GuidParam(GUID{}));  // a link's context-free level
    sql += " AND " + ParentLinkPredicate(conditions[0], "$" + std::to_string(n - 1), "$" + std::to_string(n),
                                         "$" + std::to_string(n + 1));
  } else if (!conditions.empty()) {
    // The name's rows first (materialized), then the links of each. The server's estimate of those rows is poor (a
    // value of any type compares), so the statement counts them itself, unless the name's sample shows them to be
    // few: a few are tested one by one through the links' index; many are joined with the links at once (one
    // condition: its two ways as two joins, which a condition with OR would not be).
    std::string each;
    for (const QueryIndex::LinkCondition& condition : conditions) {
      params.push_back(PgRows::GuidParam(condition.role));
      const std::string k = "$" + std::to_string(params.size());
      each += std::string(each.empty() ? "" : " AND ") + "(" + LinkPredicate(condition, k) + " OR " +
              ClassPredicate(condition, k) + ")";
    }
    const std::string bound = std::to_string(kManyRows);
    const std::string counted = "(SELECT count(*) FROM (SELECT 1 FROM r LIMIT " + bound + ") c)";
    const std::string columns = "SELECT item, vt, ival, dval, sval, bval FROM r attrs";
    // OFFSET 0 keeps the test a per-row one (the server would otherwise hash every link of the role).
    sql = "WITH r AS MATERIALIZED (" + sql + ") " + columns + " CROSS JOIN LATERAL (SELECT 1 WHERE " + each +
          " OFFSET 0) x";
    // Rows the name's sample shows to be few need no count, nor the other way planned.
    std::optional<double> most;
    HRESULT hr = MostMatches(*rows, lookup, &most);
    if (FAILED(hr)) return hr;
    if (most && *most < kManyRows) return ReadRows(store, *rows, sql, params, fn);
    sql += " WHERE " + counted + " < " + bound + " UNION ALL (";
    const std::string many = columns + " WHERE " + counted + " >= " + bound + " AND ";
    if (conditions.size() == 1) {
      const std::string k = "$" + std::to_string(params.size());
      sql += many + LinkPredicate(conditions[0], k) + " UNION " + many + ClassPredicate(conditions[0], k) + ")";
    } else {
      sql += many + each + ")";
    }
  }
  return ReadRows(store, *rows, sql, params, fn);
}

HRESULT QueryServerIndex::EveryItemRows(Store& store, const Lookup& lookup, Moment m, const QueryIndex::RowFn& fn) {
  PgRows* rows = ServerRows(store);
  if (!rows || !lookup.criterion) return S_FALSE;
  std::vector<PgParam> params{PgRows::KeyParam(lookup.key)};
  const std::string matching = "SELECT item, vt, ival, dval, sval, bval FROM attrs WHERE " +
                               KeyedCondition(lookup, &params) + " AND vto>=1e9 AND level='\\x'";
  params.push_back(PgRows::NumberParam(m >= kStoreForever ? kStoreForever - 1 : m));
  const std::string moment = "$" + std::to_string(params.size());
  // The items and the rows joined by the server (each table read once, the rows hashed), rather than the items
  // listed and the rows looked up apart: an item without such a row comes back once, with nulls.
  const std::string sql = "SELECT i.id, a.vt, a.ival, a.dval, a.sval, a.bval FROM items i LEFT JOIN (" + matching +
                          ") a ON a.item=i.id WHERE i.vto>" + moment + " AND i.vfrom<=" + moment;
  return ReadRows(store, *rows, sql, params, fn);
}

HRESULT QueryServerIndex::JoinedRows(Store& store, const std::vector<Lookup>& lookups, const QueryIndex::JoinedFn& fn) {
  PgRows* rows = ServerRows(store);
  if (!rows || lookups.empty()) return S_FALSE;
  // One name's rows as the single lookup reads them (materialized), and each other name's row of the same item
  // looked up by the table's key and tested there: only the items meeting every condition come back. The name
  // whose rows are fewest leads: the server's estimates of these conditions (a value of any type compares) are
  // poor, so the names' samples choose it where they show its rows to be few (SampledLead: no statement of its
  // own), else the statement counts the names' rows itself, up to a bound (CountedJoinSql).
  std::vector<PgParam> params;
  // conditions: each name's as the others' rows are tested by the item's key (the key's test apart); keyed: as
  // its rows are read when the name leads; sources: its rows, branch by branch.
  std::vector<std::string> conditions, keyed;
  std::vector<std::vector<std::string>> sources;
  for (size_t i = 0; i < lookups.size(); ++i) {
    if (!lookups[i].criterion) return S_FALSE;
    params.push_back(PgRows::KeyParam(lookups[i].key));
    const std::string k = "$" + std::to_string(params.size()), key = "namekey=" + k;
    const std::string current = " AND vto>=1e9 AND level='\\x'";
    const std::vector<std::string> branches = Branches(lookups[i], &params);
    sources.emplace_back();
    for (const std::string& branch : branches) {
      sources.back().push_back("SELECT item, vt, ival, dval, sval, bval FROM attrs WHERE " + key + " AND " + branch +
                               current);
    }
    conditions.push_back(key + " AND (" + AnyOf(branches) + ")" + current);
    keyed.push_back(KeyedAnyOf(k, branches, *lookups[i].criterion) + current);
  }
  std::optional<size_t> lead;
  HRESULT hr = SampledLead(*rows, lookups, &lead);
  if (FAILED(hr)) return hr;
  const std::string sql =
      lead ? "WITH r AS MATERIALIZED (SELECT item, vt, ival, dval, sval, bval FROM attrs WHERE " + keyed[*lead] + ") " +
                 LedJoinSql(*lead, "r", true, conditions)
           : CountedJoinSql(sources, keyed, conditions);
  PgResult r;
  hr = rows->ReadSql(sql, params, &r);
  if (FAILED(hr)) return hr;
  store.Counters().Add(StoreCounters::LogicalReads, 1);
  std::vector<StoreValue> values(lookups.size());
  for (int i = 0; i < r.Rows(); ++i) {
    for (size_t k = 0; k < lookups.size(); ++k) values[k] = PgRows::ValueColumns(r, i, 1 + static_cast<int>(k) * 5);
    fn(PgRows::GuidColumn(r, i, 0), values);
  }
  return S_OK;
}

HRESULT QueryServerIndex::VisibleValues(StoreTransaction& txn, const std::u16string& key, const StorePath& path,
                                        const std::vector<GUID>& given, bool existing, const ValueFn& fn, bool dense,
                                        const QueryCriterion* negation) {
  PgRows* rows = ServerRows(txn.GetStore());
  if (!rows) return CvSetErrorInfo(E_UNEXPECTED, u"Engine query", u"The store keeps no rows on a server.");
  const Moment m = txn.ReadMoment();
  const std::string moment = PgRows::NumberParam(m >= kStoreForever ? kStoreForever - 1 : m);
  std::string levelArray = "{\"\\\\x\"";  // the context-free level (empty bytes) and the path's levels
  for (const GUID& level : path) levelArray += ",\"\\" + PgRows::GuidParam(level) + "\"";
  levelArray += "}";
  // Each item looked up by the table's key (a lateral join, which the server runs as one index lookup per item),
  // rather than every row of the name tested against the array or hashed: a pass over all of them per statement.
  std::string sql =
      "SELECT a.item, a.level, a.vt, a.ival, a.dval, a.sval, a.bval FROM unnest($2::bytea[]) AS k(item) CROSS JOIN "
      "LATERAL (SELECT * FROM attrs WHERE attrs.item=k.item AND attrs.namekey=$1 AND attrs.level=ANY($3::bytea[]) "
      "AND attrs.vto>$4 AND attrs.vfrom<=$4) a";
  if (existing) sql += " WHERE EXISTS(SELECT 1 FROM items i WHERE i.id=a.item AND i.vto>$4 AND i.vfrom<=$4)";
  // Dense sets (most items of a range of IDs: every item, a large listed query) are read by ranges of IDs in the
  // table's key order instead: one pass over the range's rows costs less than a lookup per item.
  std::vector<GUID> sorted;
  if (dense && given.size() >= kDenseBatch) {
    sorted = given;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The items themselves too: a range of a sparse set would otherwise bring back every other item's rows.
    sql = "SELECT item, level, vt, ival, dval, sval, bval FROM attrs WHERE namekey=$1 AND item BETWEEN $2 AND $5 AND "
          "item=ANY($6::bytea[]) AND level=ANY($3::bytea[]) AND vto>$4 AND vfrom<=$4";
    if (existing) sql += " AND EXISTS(SELECT 1 FROM items i WHERE i.id=attrs.item AND i.vto>$4 AND i.vfrom<=$4)";
  }
  // Without contexts an item has one visible row, so leaving out the rows that meet a negation leaves that item
  // without a value, which meets it as well; through a path, a row left out could let a lower level's row decide.
  std::optional<std::string> positive;
  if (negation && path.empty() && NarrowsNegation(negation->Code(), negation->Operand())) {
    const VARIANT& operand = negation->Operand();
    positive = PositivePattern(negation->Code(), std::u16string(operand.bstrVal, SysStringLen(operand.bstrVal)));
    const std::string k = sorted.empty() ? "$5" : "$7";
    const std::string condition = std::string(" AND (sval IS NULL OR ") + kPgFoldedText + " LIKE " + k + ")";
    if (sorted.empty()) sql.insert(sql.rfind(") a"), condition);
    else sql += condition;
  }
  const std::vector<GUID>& items = sorted.empty() ? given : sorted;
  const size_t batch = sorted.empty() ? kBatch : kDenseBatch;
  for (size_t first = 0; first < items.size(); first += batch) {
    const size_t last = std::min(items.size(), first + batch);
    PgResult r;
    std::vector<PgParam> params =
        sorted.empty() ? std::vector<PgParam>{PgRows::KeyParam(key), IdArray(items.begin() + first, items.begin() + last),
                                              levelArray, moment}
                       : std::vector<PgParam>{PgRows::KeyParam(key), PgRows::GuidParam(items[first]), levelArray,
                                              moment, PgRows::GuidParam(items[last - 1]),
                                              IdArray(items.begin() + first, items.begin() + last)};
    if (positive) params.push_back(*positive);
    HRESULT hr = rows->ReadSql(sql, params, &r);
    if (FAILED(hr)) return hr;
    txn.GetStore().Counters().Add(StoreCounters::LogicalReads, 1);
    // Per item, its rows by level: the deepest level of the path that holds one decides, else the context-free one
    // (a deletion marker decides too: it reads as no value).
    std::map<GUID, std::map<GUID, StoreValue>> byItem;
    for (int i = 0; i < r.Rows(); ++i) {
      byItem[PgRows::GuidColumn(r, i, 0)][PgRows::GuidColumn(r, i, 1)] = PgRows::ValueColumns(r, i, 2);
    }
    for (auto it = items.begin() + first; it != items.begin() + last; ++it) {
      auto found = byItem.find(*it);
      if (found == byItem.end()) continue;
      const StoreValue* visible = nullptr;
      for (size_t k = path.size(); k-- > 0 && !visible;) {
        auto row = found->second.find(path[k]);
        if (row != found->second.end()) visible = &row->second;
      }
      if (!visible) {
        auto row = found->second.find(GUID{});
        if (row != found->second.end()) visible = &row->second;
      }
      if (visible && !visible->IsNone()) fn(*it, *visible);
    }
  }
  return S_OK;
}
