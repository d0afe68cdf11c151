#include "QueryRunner.h"

#include "PathEvaluator.h"
#include "PathParser.h"
#include "QueryCriterion.h"
#include "QueryOperator.h"
#include "QueryServerIndex.h"

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char16_t* kSource = u"Engine query";

void AppendNew(const std::vector<GUID>& ids, std::unordered_set<GUID>* seen, std::vector<GUID>* out) {
  for (const GUID& id : ids) {
    if (seen->insert(id).second) out->push_back(id);
  }
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

QueryRunner::QueryRunner(StoreTransaction& txn, StorePath path, bool anyLevel)
    : txn_(txn), path_(std::move(path)), anyLevel_(anyLevel) {}

bool QueryRunner::IdFromValue(const StoreValue& value, GUID* id) {
  if (value.vt == (VT_ARRAY | VT_UI1)) {
    if (value.bytes.size() != sizeof(GUID)) return false;
    std::memcpy(id, value.bytes.data(), sizeof(GUID));
    return true;
  }
  if (value.vt != VT_BSTR) return false;
  if (PathParser::ParseIdText(value.s, id)) return true;
  return value.s.size() == 38 && value.s[0] == u'{' && IIDFromString(value.s.c_str(), id) >= 0;
}

StoreLinkFilter QueryRunner::StepFilter(const GUID& role) const {
  StoreLinkFilter filter;
  filter.role = role;
  filter.anyLevel = anyLevel_;
  filter.liveOnly = true;
  return filter;
}

QueryRunner::LinkEnd QueryRunner::NearEnd(int kind) {
  return kind == 1 || kind == 4 ? &StoreLinkFilter::parent
         : kind == 2 || kind == 3 ? &StoreLinkFilter::child
                                  : &StoreLinkFilter::linkObject;
}

HRESULT QueryRunner::StepOne(int kind, const GUID& role, const GUID& member, std::vector<GUID>* out) {
  StoreLinkFilter filter = StepFilter(role);
  filter.*NearEnd(kind) = member;
  std::vector<StoreLink> links;
  HRESULT hr = txn_.FindLinks(filter, path_, &links);
  if (hr < 0) return hr;
  for (const StoreLink& link : links) {
    if (kind == 1 || kind == 6) out->push_back(link.key.child);
    if (kind == 2) out->push_back(link.key.parent);
    if ((kind == 3 || kind == 4) && link.key.linkObject != GUID_NULL) out->push_back(link.key.linkObject);
  }
  return S_OK;
}

HRESULT QueryRunner::StepEach(int kind, const GUID& role, const GUID* members, size_t count,
                              std::vector<std::vector<GUID>>* out) {
  out->assign(count, {});
  if (!txn_.GetStore().IsServer() || count < 2) {
    for (size_t i = 0; i < count; ++i) {
      HRESULT hr = StepOne(kind, role, members[i], &(*out)[i]);
      if (hr < 0) return hr;
    }
    return S_OK;
  }
  // On a server store each read is a round trip: the links of the members are read in sets.
  std::vector<std::vector<StoreLink>> links;
  HRESULT hr = txn_.FindLinksOfEach(StepFilter(role), NearEnd(kind), std::vector<GUID>(members, members + count),
                                    path_, &links);
  if (hr < 0) return hr;
  for (size_t i = 0; i < count; ++i) {
    for (const StoreLink& link : links[i]) {
      if (kind == 1 || kind == 6) (*out)[i].push_back(link.key.child);
      if (kind == 2) (*out)[i].push_back(link.key.parent);
      if ((kind == 3 || kind == 4) && link.key.linkObject != GUID_NULL) (*out)[i].push_back(link.key.linkObject);
    }
  }
  return S_OK;
}

HRESULT QueryRunner::StepAtOnce(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out) {
  const LinkEnd far = kind == 1 || kind == 6 ? &StoreLinkFilter::child
                      : kind == 2             ? &StoreLinkFilter::parent
                                              : &StoreLinkFilter::linkObject;
  return txn_.FindLinkEndsOfEach(StepFilter(role), NearEnd(kind), far, from, path_, out);
}

HRESULT QueryRunner::Closure(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out) {
  constexpr size_t kMembersPerSet = 2000;
  std::unordered_set<GUID> seen;
  AppendNew(from, &seen, out);
  // The members reached so far in sets, in order: what each reaches comes after them, as one by one.
  for (size_t next = 0; next < out->size();) {
    const size_t count = std::min(out->size() - next, kMembersPerSet);
    const std::vector<GUID> members(out->begin() + next, out->begin() + next + count);
    std::vector<std::vector<GUID>> reached;
    HRESULT hr = StepEach(kind, role, members.data(), count, &reached);
    if (hr < 0) return hr;
    for (const std::vector<GUID>& ids : reached) AppendNew(ids, &seen, out);
    next += count;
  }
  return S_OK;
}

HRESULT QueryRunner::StepLink(int kind, const GUID& role, const std::vector<GUID>& from, std::vector<GUID>* out) {
  out->clear();
  if (kind < 1 || kind > 7) {
    return CvSetErrorInfo(E_INVALIDARG, kSource, u"Unknown link step kind (1 to 7 are known).");
  }
  HRESULT hr = S_OK;
  if (kind == 5 || kind == 7) {
    hr = Closure(kind == 5 ? 1 : 2, role, from, out);
  } else if (txn_.GetStore().IsServer() && (hr = StepAtOnce(kind, role, from, out)) != S_FALSE) {
    if (hr < 0) return hr;
  } else {
    constexpr size_t kMembersPerSet = 2000;
    std::unordered_set<GUID> seen;
    for (size_t first = 0; first < from.size(); first += kMembersPerSet) {
      std::vector<std::vector<GUID>> reached;
      hr = StepEach(kind, role, from.data() + first, std::min(from.size() - first, kMembersPerSet), &reached);
      if (hr < 0) return hr;
      for (const std::vector<GUID>& ids : reached) AppendNew(ids, &seen, out);
    }
  }
  if (hr < 0) return hr;
  return ApplyReadFilter(out);
}

HRESULT QueryRunner::Prepare(const std::vector<std::u16string>& names, std::vector<PathExpression>* out) {
  out->clear();
  for (const std::u16string& name : names) {
    PathExpression expression;
    if (PathParser::IsPath(name)) {
      HRESULT hr = PathEvaluator::ParseWithErrorInfo(name, &expression);
      if (hr < 0) return hr;
    } else {
      if (name.empty()) return CvSetErrorInfo(E_INVALIDARG, kSource, u"A property name is empty.");
      expression.alternatives.push_back(PathAlternative{{}, name});
    }
    out->push_back(std::move(expression));
  }
  return S_OK;
}

HRESULT QueryRunner::Select(int mode, const std::vector<std::u16string>& names, const std::vector<ULONG>& operators,
                            const VARIANT* operands, const std::vector<GUID>& from, std::vector<GUID>* out) {
  out->clear();
  if (mode != 0 && mode != 1) return CvSetErrorInfo(E_INVALIDARG, kSource, u"Unknown combine mode (0 all, 1 any).");
  for (ULONG code : operators) {
    if (!QueryOperator::IsValid(code)) return CvSetErrorInfo(E_INVALIDARG, kSource, u"Unknown operator code.");
  }
  std::vector<PathExpression> criteria;
  HRESULT hr = Prepare(names, &criteria);
  if (hr < 0) return hr;
  std::vector<QueryCriterion> tests;
  for (size_t i = 0; i < criteria.size(); ++i) tests.emplace_back(operators[i], operands[i]);
  if (txn_.GetStore().IsServer() && from.size() > 1) return SelectInSets(mode, criteria, tests, from, out);
  PathEvaluator evaluator(txn_, path_);
  std::vector<StoreValue> values;
  for (const GUID& item : from) {
    bool keep = mode == 0;
    for (size_t i = 0; i < criteria.size(); ++i) {
      hr = evaluator.Values(criteria[i], item, &values);
      if (hr < 0) return hr;
      bool holds = tests[i].Holds(values);
      if (mode == 0 && !holds) { keep = false; break; }
      if (mode == 1 && holds) { keep = true; break; }
    }
    if (keep) out->push_back(item);
  }
  return S_OK;
}

HRESULT QueryRunner::SelectInSets(int mode, const std::vector<PathExpression>& criteria,
                                  const std::vector<QueryCriterion>& tests, const std::vector<GUID>& from,
                                  std::vector<GUID>* out) {
  // Many members at once: the server reads them by ranges of IDs when they are that many (the list of every item, a
  // large listed query).
  constexpr size_t kMembersPerSet = 20000;
  // The name key of each plain name (empty for a path, whose steps are taken member by member).
  std::vector<std::u16string> keys(criteria.size());
  for (size_t i = 0; i < criteria.size(); ++i) {
    const std::vector<PathAlternative>& alternatives = criteria[i].alternatives;
    if (alternatives.size() == 1 && alternatives[0].steps.empty() && !alternatives[0].property.empty() &&
        StoreTextHoldable(alternatives[0].property)) {
      keys[i] = StoreNameKey(alternatives[0].property);
    }
  }
  const bool changes = !txn_.IsHistory() && txn_.HasChanges();
  PathEvaluator evaluator(txn_, path_);
  std::vector<StoreValue> values;
  // The sets are taken in the order of the members' IDs: a large set is read by ranges of IDs, and sets taken in
  // member order could each span nearly every ID (a listed query of every other item), each reading the whole
  // table. Sorted, the sets' ranges do not overlap.
  std::vector<size_t> order(from.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (from.size() > kMembersPerSet) {
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return from[a] < from[b]; });
  }
  std::vector<char> kept(from.size(), 0);
  std::vector<GUID> set;
  for (size_t first = 0; first < from.size(); first += kMembersPerSet) {
    const size_t count = std::min(from.size(), first + kMembersPerSet) - first;
    set.clear();
    for (size_t j = 0; j < count; ++j) set.push_back(from[order[first + j]]);
    const GUID* members = set.data();
    // Mode 0 keeps a member until a criterion fails, mode 1 drops it until one holds; a decided member is not
    // read for the criteria after.
    std::vector<char> decided(count, 0), keep(count, mode == 0);
    for (size_t i = 0; i < criteria.size(); ++i) {
      std::unordered_map<GUID, StoreValue> read;
      std::vector<char> inSet(count, 0);
      if (!keys[i].empty()) {
        std::vector<GUID> committed;
        for (size_t j = 0; j < count; ++j) {
          if (decided[j] || (changes && txn_.HasPendingChanges(members[j], keys[i]))) continue;
          committed.push_back(members[j]);
          inSet[j] = 1;
        }
        HRESULT hr = QueryServerIndex::VisibleValues(
            txn_, keys[i], path_, committed, false, [&](const GUID& id, const StoreValue& value) { read[id] = value; },
            committed.size() == count, &tests[i]);
        if (hr < 0) return hr;
      }
      for (size_t j = 0; j < count; ++j) {
        if (decided[j]) continue;
        values.clear();
        if (inSet[j]) {
          auto found = read.find(members[j]);
          if (found != read.end()) values.push_back(found->second);
        } else {
          HRESULT hr = evaluator.Values(criteria[i], members[j], &values);
          if (hr < 0) return hr;
        }
        const bool holds = tests[i].Holds(values);
        if (holds == (mode == 1)) decided[j] = 1, keep[j] = holds;
      }
    }
    for (size_t j = 0; j < count; ++j) kept[order[first + j]] = keep[j];
  }
  for (size_t i = 0; i < from.size(); ++i) {
    if (kept[i]) out->push_back(from[i]);
  }
  return S_OK;
}

HRESULT QueryRunner::StepProperty(const std::u16string& name, const std::vector<GUID>& from,
                                  std::vector<GUID>* out) {
  out->clear();
  std::vector<PathExpression> column;
  HRESULT hr = Prepare({name}, &column);
  if (hr < 0) return hr;
  PathEvaluator evaluator(txn_, path_);
  std::unordered_set<GUID> seen;
  for (const GUID& member : from) {
    std::vector<StoreValue> values;
    hr = evaluator.Values(column[0], member, &values);
    if (hr < 0) return hr;
    for (const StoreValue& value : values) {
      GUID id;
      StoreItem row;
      if (!IdFromValue(value, &id) || seen.count(id)) continue;
      hr = txn_.GetItem(id, &row);
      if (hr == KSCI_E_NOOBJECT) { SetErrorInfo(0, nullptr); continue; }
      if (hr < 0) return hr;
      seen.insert(id);
      out->push_back(id);
    }
  }
  return ApplyReadFilter(out);
}

HRESULT QueryRunner::StepPropertyFrom(const std::u16string& name, const std::vector<GUID>& targets,
                                      const std::vector<GUID>& from, std::vector<GUID>* out) {
  out->clear();
  std::vector<PathExpression> column;
  HRESULT hr = Prepare({name}, &column);
  if (hr < 0) return hr;
  std::unordered_set<GUID> wanted(targets.begin(), targets.end());
  PathEvaluator evaluator(txn_, path_);
  for (const GUID& member : from) {
    std::vector<StoreValue> values;
    hr = evaluator.Values(column[0], member, &values);
    if (hr < 0) return hr;
    for (const StoreValue& value : values) {
      GUID id;
      if (IdFromValue(value, &id) && wanted.count(id)) {
        out->push_back(member);
        break;
      }
    }
  }
  return S_OK;
}

HRESULT QueryRunner::ReachOne(const PathAlternative& alt, const GUID& item, const GUID* farEnd,
                              std::vector<GUID>* objects, std::vector<StoreValue>* values) {
  PathEvaluator evaluator(txn_, path_);
  std::vector<GUID> reached;
  HRESULT hr = evaluator.Reach(alt, {item}, &reached, farEnd);
  if (hr < 0) return hr;
  for (const GUID& object : reached) {
    StoreValue value;
    if (alt.property.empty()) {
      value.vt = VT_BSTR;
      value.s = PathEvaluator::BracedIdText(object);
    } else {
      hr = evaluator.ReadProperty(object, alt.property, &value);
      if (hr < 0) return hr;
      if (value.IsNone()) continue;
    }
    objects->push_back(object);
    values->push_back(std::move(value));
  }
  return S_OK;
}

HRESULT QueryRunner::ApplyPath(const std::u16string& path, const std::vector<GUID>& from, std::vector<GUID>* out) {
  out->clear();
  PathExpression expression;
  HRESULT hr = PathEvaluator::ParseWithErrorInfo(path, &expression);
  if (hr < 0) return hr;
  std::unordered_set<GUID> seen;
  for (const GUID& member : from) {
    for (const PathAlternative& alt : expression.alternatives) {
      std::vector<GUID> objects;
      std::vector<StoreValue> values;
      hr = ReachOne(alt, member, nullptr, &objects, &values);
      if (hr < 0) return hr;
      AppendNew(objects, &seen, out);
      if (!objects.empty()) break;
    }
  }
  return ApplyReadFilter(out);
}

HRESULT QueryRunner::EvaluatePath(const std::u16string& path, const VARIANT& parameter,
                                  const std::vector<GUID>& from, std::vector<GUID>* out,
                                  std::vector<StoreValue>* values) {
  out->clear();
  if (values) values->clear();
  PathExpression expression;
  HRESULT hr = PathEvaluator::ParseWithErrorInfo(path, &expression);
  if (hr < 0) return hr;
  const PathAlternative& first = expression.alternatives.front();
  bool pivot = !first.steps.empty() && (first.steps[0].move == PathMove::PivotChildEnd ||
                                        first.steps[0].move == PathMove::PivotParentEnd);
  GUID farEnd{};
  if (pivot) {
    StoreValue id;
    if (StoreValueFromVariant(parameter, &id) < 0 || !IdFromValue(id, &farEnd)) {
      return CvSetErrorInfo(E_INVALIDARG, kSource, u"The parameter of a path that begins with '&' must be an ID.");
    }
  }
  std::unordered_set<GUID> seen;
  for (const GUID& member : from) {
    for (const PathAlternative& alt : expression.alternatives) {
      std::vector<GUID> objects;
      std::vector<StoreValue> reached;
      hr = ReachOne(alt, member, pivot ? &farEnd : nullptr, &objects, &reached);
      if (hr < 0) return hr;
      bool any = false;
      for (size_t i = 0; i < objects.size(); ++i) {
        if (!pivot && !QueryOperator::Meets(1, reached[i], parameter)) continue;
        any = true;
        if (!seen.insert(objects[i]).second) continue;
        out->push_back(objects[i]);
        if (values) values->push_back(reached[i]);
      }
      if (any) break;
    }
  }
  return S_OK;
}

HRESULT QueryRunner::ReadRow(const GUID& item, const std::vector<PathExpression>& columns,
                             std::vector<StoreValue>* out) {
  out->assign(columns.size(), StoreValue{});
  PathEvaluator evaluator(txn_, path_);
  for (size_t i = 0; i < columns.size(); ++i) {
    HRESULT hr = evaluator.ReadFirst(columns[i], item, &(*out)[i]);
    if (hr < 0) return hr;
  }
  return S_OK;
}

HRESULT QueryRunner::SelectInstances(const GUID& classId, const std::vector<GUID>& from, std::vector<GUID>* out) {
  out->clear();
  for (const GUID& member : from) {
    StoreItem row;
    HRESULT hr = txn_.GetItem(member, &row);
    if (hr == KSCI_E_NOOBJECT) { SetErrorInfo(0, nullptr); continue; }
    if (hr < 0) return hr;
    if (row.classId == classId) out->push_back(member);
  }
  return S_OK;
}

HRESULT QueryRunner::ApplyReadFilter(std::vector<GUID>* ids) {
  const std::vector<std::u16string>& denied = txn_.ReadFilterDenied();
  if (denied.empty() || txn_.ReadFilterProperty().empty()) return S_OK;
  // On a server store the descriptors of the items the transaction has not changed are read in sets.
  std::unordered_set<GUID> inSets;
  std::unordered_map<GUID, StoreValue> descriptors;
  if (txn_.GetStore().IsServer()) {
    const std::u16string key = StoreNameKey(txn_.ReadFilterProperty());
    std::vector<GUID> committed;
    for (const GUID& id : *ids) {
      if (txn_.IsHistory() || !txn_.HasPendingChanges(id, key)) committed.push_back(id);
    }
    HRESULT hr = QueryServerIndex::VisibleValues(txn_, key, path_, committed, false,
                                                 [&](const GUID& id, const StoreValue& value) {
                                                   descriptors[id] = value;
                                                 });
    if (hr < 0) return hr;
    inSets.insert(committed.begin(), committed.end());
  }
  PathEvaluator evaluator(txn_, path_);
  std::vector<GUID> kept;
  for (const GUID& id : *ids) {
    StoreValue value;
    if (inSets.count(id)) {
      auto found = descriptors.find(id);
      if (found != descriptors.end()) value = std::move(found->second);
    } else {
      HRESULT hr = evaluator.ReadProperty(id, txn_.ReadFilterProperty(), &value);
      if (hr < 0) return hr;
    }
    GUID valueId{}, deniedId{};
    bool hasId = IdFromValue(value, &valueId);
    bool hidden = false;
    for (const std::u16string& text : denied) {
      StoreValue deniedValue;
      deniedValue.vt = VT_BSTR;
      deniedValue.s = text;
      if (hasId && IdFromValue(deniedValue, &deniedId)) hidden = deniedId == valueId;
      else hidden = value.vt == VT_BSTR && EqualsNoCase(value.s, text);
      if (hidden) break;
    }
    if (!hidden) kept.push_back(id);
  }
  *ids = std::move(kept);
  return S_OK;
}

HRESULT QueryRunner::AllItems(std::vector<GUID>* out) {
  HRESULT hr = txn_.ListItems(nullptr, out);
  if (hr < 0) return hr;
  return ApplyReadFilter(out);
}
