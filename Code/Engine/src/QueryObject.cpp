#include "QueryObject.h"

#include "StoreCall.h"

#include "PathEvaluator.h"
#include "PathParser.h"
#include "QueryCriterion.h"
#include "QueryIds.h"
#include "QueryIndex.h"
#include "QueryOperator.h"
#include "QueryRunner.h"
#include "QueryServerIndex.h"
#include "RowSource.h"
#include "VersionSetBuilder.h"

#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_set>

namespace {

constexpr const char16_t* kSource = u"Engine query";

HRESULT Invalid(const char16_t* what) { return CvSetErrorInfo(E_INVALIDARG, kSource, what); }

// Runs a method body so that no exception leaves the interface.
template <class F>
HRESULT Guarded(F&& body) {
  return StoreCall(body, kSource, KSCI_E_UNEXPECTED, u"Unexpected failure in an engine query.");
}

std::vector<std::u16string> Names(LONG count, const BSTR* texts) {
  std::vector<std::u16string> names;
  for (LONG i = 0; i < count; ++i) names.emplace_back(texts[i] ? texts[i] : u"", SysStringLen(texts[i]));
  return names;
}

// A criterion's name or operand that the store could not hold matches no stored value as given, yet the value
// index would meet it in the form the database makes of it: such a Select is refused (StoreCheckText).
HRESULT CheckCriteria(LONG count, const BSTR* paths, const VARIANT* values) {
  for (LONG i = 0; i < count; ++i) {
    const std::u16string path(paths[i] ? paths[i] : u"", SysStringLen(paths[i]));
    HRESULT hr = StoreCheckText(path, u"A criterion's path");
    if (SUCCEEDED(hr)) hr = StoreCheckVariant(values[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// VT_ARRAY|VT_VARIANT of the values, none as VT_EMPTY. The caller owns the array.
HRESULT ValuesToArray(const std::vector<StoreValue>& values, SAFEARRAY** out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  if (!array) return CvSetErrorInfo(E_OUTOFMEMORY, kSource, u"Out of memory.");
  VARIANT* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  HRESULT hr = S_OK;
  for (size_t i = 0; i < values.size() && hr >= 0; ++i) {
    if (!values[i].IsNone()) hr = StoreValueToVariant(values[i], &data[i]);
  }
  SafeArrayUnaccessData(array);
  if (hr < 0) {
    SafeArrayDestroy(array);
    return hr;
  }
  *out = array;
  return S_OK;
}

HRESULT WrapArray(SAFEARRAY* array, VARIANT* out) {
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

}  // namespace

const CvInterfaceEntry* QueryObject::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntry<QueryObject, IKSEngineQuery>(),
                                           CvEntryAs<QueryObject, IKSEngineQuery>(IID_IUnknown),
                                           CvEntry<QueryObject, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT QueryObject::Make(std::shared_ptr<QueryContext> context, QueryMembers members, bool allItems,
                          IKSEngineQuery** out) {
  QueryObject* query = new (std::nothrow) QueryObject();
  if (!query) return CvSetErrorInfo(E_OUTOFMEMORY, kSource, u"Out of memory.");
  query->context_ = std::move(context);
  query->pendingAll_ = allItems;
  query->members_ = std::move(members);
  return CvFinishCreation(query, IID_IKSEngineQuery, reinterpret_cast<void**>(out));
}

HRESULT QueryObject::Create(StoreTransaction* txn, IUnknown* owner, const std::vector<GUID>& ids,
                            IKSEngineQuery** out) {
  return CreateOver(txn, owner, ids, false, out);
}

HRESULT QueryObject::CreateAllItems(StoreTransaction* txn, IUnknown* owner, IKSEngineQuery** out) {
  return CreateOver(txn, owner, {}, true, out);
}

HRESULT QueryObject::CreateOver(StoreTransaction* txn, IUnknown* owner, const std::vector<GUID>& ids, bool allItems,
                                IKSEngineQuery** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!txn) return Invalid(u"An engine query needs a transaction.");
  return Guarded([&] {
    auto context = std::make_shared<QueryContext>();
    context->txn = txn;
    context->owner = owner;
    return Make(std::move(context), QueryMembers(ids), allItems, out);
  });
}

HRESULT QueryObject::Wrap(const std::vector<GUID>& ids, IKSEngineQuery** out) {
  return Make(context_, QueryMembers(ids), false, out);
}

HRESULT QueryObject::Members(const QueryMembers** out) {
  if (pendingSelect_) {
    const QueryMembers* from = nullptr;
    HRESULT hr = static_cast<QueryObject*>(pendingSelect_->source.Get())->Members(&from);
    if (hr < 0) return hr;
    std::vector<VARIANT> values;
    for (const VariantValue& value : pendingSelect_->values) values.push_back(value.Get());
    std::vector<GUID> kept;
    QueryRunner runner(*context_->txn, pendingSelect_->path, false);
    hr = runner.Select(pendingSelect_->mode, pendingSelect_->names, pendingSelect_->operators, values.data(),
                       from->Ids(), &kept);
    if (hr < 0) return hr;
    members_ = QueryMembers::OfDistinct(std::move(kept));
    pendingSelect_.reset();
  }
  if (pendingChildren_) {
    std::vector<GUID> children;
    QueryRunner runner(*context_->txn, pendingChildren_->path, pendingChildren_->anyLevel);
    HRESULT hr = runner.StepLink(1, pendingChildren_->role, pendingChildren_->parents, &children);
    if (hr < 0) return hr;
    members_ = QueryMembers(children);
    pendingChildren_.reset();
  }
  if (pendingParents_) {
    std::vector<GUID> all, parents;
    HRESULT hr = QueryRunner(*context_->txn, context_->txn->Contexts(), false).AllItems(&all);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, pendingParents_->path, pendingParents_->anyLevel);
    if ((hr = runner.StepLink(2, pendingParents_->role, all, &parents)) < 0) return hr;
    members_ = QueryMembers(parents);
    pendingParents_.reset();
  }
  if (pendingAll_) {
    std::vector<GUID> all;
    QueryRunner runner(*context_->txn, context_->txn->Contexts(), false);
    HRESULT hr = runner.AllItems(&all);
    if (hr < 0) return hr;
    members_ = QueryMembers::OfDistinct(std::move(all));  // listed once each, by ID
    pendingAll_ = false;
  }
  *out = &members_;
  return S_OK;
}

StorePath QueryObject::PathOf(LONG count, const GUID* ids) const {
  if (count > 0 && ids) return StoreMakePath(count, ids);
  return context_->txn->Contexts();
}

HRESULT QueryObject::OtherIds(IKSEngineQuery* other, std::vector<GUID>* out) {
  if (auto* mine = dynamic_cast<QueryObject*>(other)) {
    const QueryMembers* members = nullptr;
    HRESULT hr = mine->Members(&members);
    if (hr < 0) return hr;
    *out = members->Ids();
    return S_OK;
  }
  ULONG count = 0;
  HRESULT hr = other->Count(&count);
  for (ULONG i = 0; hr >= 0 && i < count; ++i) {
    GUID id{};
    hr = other->GetAt(i, &id);
    if (hr >= 0) out->push_back(id);
  }
  return hr < 0 ? hr : S_OK;
}

HRESULT QueryObject::MembersAndOther(IKSEngineQuery* other, const QueryMembers** members,
                                     std::vector<GUID>* otherIds) {
  HRESULT hr = Members(members);
  return hr < 0 ? hr : OtherIds(other, otherIds);
}

HRESULT QueryObject::StepLink(LONG kind, GUID* linkClass, LONG withContexts, LONG one, LONG count, GUID* ids,
                              LONG options, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!linkClass) return Invalid(u"The link class is missing.");
  if (count > 0 && !ids) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const bool allItems = pendingAll_;
    const bool lazy = kind == 1 || (kind == 2 && allItems);
    // A step listed on first use from members already listed reads nothing now: it needs no snapshot.
    std::optional<Store::ReadScope> snapshot;
    if (!lazy || (kind == 1 && Unlisted())) snapshot.emplace(context_->txn->GetStore());
    const QueryMembers* members = nullptr;
    HRESULT hr = kind == 2 && allItems ? S_OK : Members(&members);
    if (hr < 0) return hr;
    if (lazy) {
      // Listed on first use; an indexed Select may never need the list.
      ComPtr<IKSEngineQuery> lazy;
      hr = Wrap({}, &lazy);
      if (hr < 0) return hr;
      auto* query = static_cast<QueryObject*>(lazy.Get());
      if (kind == 1) {
        query->pendingChildren_ = std::make_unique<PendingChildren>(
            PendingChildren{members->Ids(), *linkClass, PathOf(count, ids), withContexts == 0});
      } else {
        query->pendingParents_ =
            std::make_unique<PendingParents>(PendingParents{*linkClass, PathOf(count, ids), withContexts == 0});
      }
      *result = lazy.Detach();
      return S_OK;
    }
    QueryRunner runner(*context_->txn, PathOf(count, ids), withContexts == 0);
    std::vector<GUID> reached;
    hr = runner.StepLink(kind, *linkClass, members->Ids(), &reached);
    return hr < 0 ? hr : Wrap(reached, result);
  });
}

HRESULT QueryObject::Derive(LONG kind, LONG withContexts, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    return hr < 0 ? hr : Wrap(members->Ids(), result);
  });
}

HRESULT QueryObject::Select(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                            LONG contextCount, GUID* contextIds, LONG options, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (count < 0 || (count > 0 && (!paths || !operators || !values))) return Invalid(u"The criteria are missing.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    if (HRESULT checked = CheckCriteria(count, paths, values); FAILED(checked)) return checked;
    Store::ReadScope snapshot(context_->txn->GetStore());
    std::vector<GUID> kept;
    HRESULT hr = IndexedSelect(mode, count, paths, operators, values, PathOf(contextCount, contextIds), &kept);
    if (hr != S_FALSE) return hr < 0 ? hr : Make(context_, QueryMembers::OfDistinct(std::move(kept)), false, result);
    hr = DeferSelect(mode, count, paths, operators, values, PathOf(contextCount, contextIds), result);
    if (hr != S_FALSE) return hr;
    const QueryMembers* members = nullptr;
    hr = Members(&members);
    if (hr < 0) return hr;
    std::vector<GUID> narrowed;
    hr = NarrowByIndex(mode, count, paths, operators, values, *members, &narrowed);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, PathOf(contextCount, contextIds), false);
    hr = runner.Select(mode, Names(count, paths), std::vector<ULONG>(operators, operators + count), values,
                       hr == S_OK ? narrowed : members->Ids(), &kept);
    return hr < 0 ? hr : Wrap(kept, result);
  });
}

HRESULT QueryObject::DeferSelect(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                                 const StorePath& path, IKSEngineQuery** result) {
  if (!Unlisted() || count < 1) return S_FALSE;
  auto pending = std::make_unique<PendingSelect>();
  pending->mode = mode;
  pending->names = Names(count, paths);
  // Plain names only: reading a value never fails as a path's evaluation may, so every failure of the selection
  // still comes from this call.
  for (const std::u16string& name : pending->names) {
    if (name.empty() || PathParser::IsPath(name)) return S_FALSE;
  }
  pending->operators.assign(operators, operators + count);
  std::vector<GUID> none;  // the checks of mode and operators, on no member
  HRESULT hr = QueryRunner(*context_->txn, path, false).Select(mode, pending->names, pending->operators, values, {},
                                                               &none);
  if (hr < 0) return hr;
  for (LONG i = 0; i < count; ++i) pending->values.emplace_back(values[i]);
  pending->path = path;
  pending->source = this;
  ComPtr<IKSEngineQuery> lazy;
  if ((hr = Wrap({}, &lazy)) < 0) return hr;
  static_cast<QueryObject*>(lazy.Get())->pendingSelect_ = std::move(pending);
  *result = lazy.Detach();
  return S_OK;
}

HRESULT QueryObject::IsSelectedMember(const GUID& candidate, bool* member) {
  auto* source = static_cast<QueryObject*>(pendingSelect_->source.Get());
  *member = false;
  if (source->Unlisted()) {
    HRESULT hr = source->IsLazyMember(candidate, member);
    if (hr < 0) return hr;
  } else {
    *member = source->members_.Contains(candidate);
  }
  if (!*member) return S_OK;
  std::vector<VARIANT> values;
  for (const VariantValue& value : pendingSelect_->values) values.push_back(value.Get());
  std::vector<GUID> kept;
  QueryRunner runner(*context_->txn, pendingSelect_->path, false);
  HRESULT hr = runner.Select(pendingSelect_->mode, pendingSelect_->names, pendingSelect_->operators, values.data(),
                             {candidate}, &kept);
  if (hr < 0) return hr;
  *member = !kept.empty();
  return S_OK;
}

HRESULT QueryObject::NarrowByIndex(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                                   const QueryMembers& members, std::vector<GUID>* out) {
  // Below this many members, reading each costs no more than the index lookup.
  constexpr size_t kReadMembers = 256;
  if (members.Size() <= kReadMembers || count < 1 || (mode != 0 && count > 1)) return S_FALSE;
  for (LONG i = 0; i < count; ++i) {
    std::vector<GUID> candidates;
    HRESULT hr = CriterionCandidates(paths[i], operators[i], values[i], &candidates);
    if (hr < 0) return hr;
    if (hr != S_OK) continue;
    std::vector<std::pair<size_t, GUID>> placed;
    size_t at = 0;
    for (const GUID& candidate : candidates) {
      if (members.PositionOf(candidate, &at)) placed.emplace_back(at, candidate);
    }
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& member : placed) out->push_back(member.second);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT QueryObject::CriterionCandidates(BSTR path, ULONG code, const VARIANT& operand, std::vector<GUID>* out) {
  const std::u16string name(path ? path : u"", SysStringLen(path));
  if (name.empty() || PathParser::IsPath(name)) return S_FALSE;
  StoreTransaction& txn = *context_->txn;
  if (operand.vt != VT_BSTR || txn.GetStore().IsServer()) {
    return QueryIndex::Candidates(txn, name, code, operand, out);
  }
  // The embedded index folds ASCII letters only: each form of the text asks for the texts that compare equal to
  // it through the other letters that do.
  std::vector<std::u16string> forms;
  if (!QueryIndex::CriterionTextForms(std::u16string(operand.bstrVal, SysStringLen(operand.bstrVal)), &forms)) {
    return S_FALSE;
  }
  std::unordered_set<GUID> seen;
  for (const std::u16string& form : forms) {
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocStringLen(form.data(), static_cast<UINT>(form.size()));
    if (!text.bstrVal) return CvSetErrorInfo(E_OUTOFMEMORY, kSource, u"Out of memory.");
    std::vector<GUID> found;
    HRESULT hr = QueryIndex::Candidates(txn, name, code, text, &found);
    VariantClear(&text);
    if (hr != S_OK) return hr;
    for (const GUID& id : found) {
      if (seen.insert(id).second) out->push_back(id);
    }
  }
  return S_OK;
}

HRESULT QueryObject::IndexedSelect(LONG mode, LONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                                   const StorePath& path, std::vector<GUID>* out) {
  if (!Unlisted() || count < 1 || (count > 1 && !pendingAll_) || (mode != 0 && mode != 1)) return S_FALSE;
  StoreTransaction& txn = *context_->txn;
  QueryRunner runner(txn, txn.Contexts(), false);
  if (mode == 0 && count > 1) {
    HRESULT hr = JoinedSelect(count, paths, operators, values, path, out);
    if (hr != S_FALSE) return hr < 0 ? hr : runner.ApplyReadFilter(out);
  }
  // Each criterion's members, combined as the mode asks: a member meets a criterion when it is in its set.
  for (LONG i = 0; i < count; ++i) {
    std::vector<GUID> found;
    HRESULT hr = IndexedCriterion(paths[i], operators[i], values[i], path, i == 0 ? out : &found);
    if (hr != S_OK) {
      out->clear();
      return hr;
    }
    if (i > 0 && mode == 0) {
      const std::unordered_set<GUID> meeting(found.begin(), found.end());
      out->erase(std::remove_if(out->begin(), out->end(), [&](const GUID& id) { return !meeting.count(id); }),
                 out->end());
    } else if (i > 0) {
      std::unordered_set<GUID> kept(out->begin(), out->end());
      for (const GUID& id : found) {
        if (kept.insert(id).second) out->push_back(id);
      }
    }
  }
  return runner.ApplyReadFilter(out);
}

HRESULT QueryObject::JoinedSelect(LONG count, BSTR* paths, ULONG* operators, VARIANT* values, const StorePath& path,
                                  std::vector<GUID>* out) {
  StoreTransaction& txn = *context_->txn;
  if (!pendingAll_ || txn.IsHistory() || !path.empty() || !txn.GetStore().IsServer()) return S_FALSE;
  const std::vector<std::u16string> names = Names(count, paths);
  std::vector<std::u16string> keys;
  std::vector<QueryCriterion> criteria;
  criteria.reserve(count);
  for (LONG i = 0; i < count; ++i) {
    if (names[i].empty() || PathParser::IsPath(names[i])) return S_FALSE;
    keys.push_back(StoreNameKey(names[i]));
    criteria.emplace_back(operators[i], values[i]);
  }
  // The items the transaction changed in one of the names are read through it; the rows decide the others.
  const bool changes = txn.HasChanges();
  std::unordered_set<GUID> seen;
  std::vector<GUID> changed;
  auto change = [&](const GUID& id) {
    if (seen.insert(id).second) changed.push_back(id);
  };
  auto changedByTransaction = [&](const GUID& id) {
    return changes && std::any_of(keys.begin(), keys.end(), [&](const std::u16string& key) {
             return txn.HasPendingChanges(id, key);
           });
  };
  HRESULT hr = QueryIndex::JoinedVisibleRows(txn, names, criteria,
                                             [&](const GUID& id, const std::vector<StoreValue>& row) {
                                               if (changedByTransaction(id)) return change(id);
                                               for (size_t k = 0; k < row.size(); ++k) {
                                                 if (!criteria[k].Meets(row[k])) return;
                                               }
                                               out->push_back(id);
                                             });
  if (hr != S_OK) return hr;
  for (size_t k = 0; changes && k < keys.size(); ++k) {
    if ((hr = txn.ForEachPendingItemWithAttribute(keys[k], change)) < 0) return hr;
  }
  for (LONG i = 0; i < count && !changed.empty(); ++i) {
    std::vector<GUID> meeting;
    if ((hr = KeepCandidates(names[i], criteria[i], path, changed, &meeting)) < 0) return hr;
    changed = std::move(meeting);
  }
  out->insert(out->end(), changed.begin(), changed.end());
  return S_OK;
}

HRESULT QueryObject::IndexedCriterion(BSTR path, ULONG code, const VARIANT& operand, const StorePath& contexts,
                                      std::vector<GUID>* out) {
  if (SysStringLen(path) == 0) return S_FALSE;
  const std::u16string name(path, SysStringLen(path));
  const QueryCriterion criterion(code, operand);
  if (PathParser::IsPath(name)) return FilterPathSelect(name, criterion, contexts, out);
  StoreTransaction& txn = *context_->txn;
  std::vector<GUID> candidates;
  if (pendingAll_ && !txn.IsHistory() && contexts.empty() && txn.GetStore().IsServer() &&
      QueryServerIndex::NarrowsNegation(code, operand)) {
    return NegatedSelect(name, criterion, out);
  }
  if (pendingChildren_) {
    HRESULT hr = SelectLinkedChildren(name, criterion, contexts, out);
    if (hr != S_FALSE) return hr;
  }
  // Over all items, for a present-time reader without contexts, an item's visible value is its current
  // context-free row, which the index hands back: only items the transaction changed need reading.
  HRESULT hr = pendingAll_ && !txn.IsHistory() && contexts.empty()
                   ? SelectVisibleRows(name, criterion, out, &candidates)
                   : QueryIndex::Candidates(txn, name, code, operand, &candidates);
  if (hr != S_OK) return hr;
  return KeepCandidates(name, criterion, contexts, candidates, out);
}

HRESULT QueryObject::FilterPathSelect(const std::u16string& text, const QueryCriterion& criterion,
                                      const StorePath& path, std::vector<GUID>* out) {
  StoreTransaction& txn = *context_->txn;
  if (!pendingAll_ || txn.IsHistory() || !path.empty() || txn.HasChanges()) return S_FALSE;
  PathExpression expression;
  std::u16string message;
  if (PathParser::Parse(text, &expression, &message) < 0 || expression.alternatives.size() != 1) return S_FALSE;
  const PathAlternative& alternative = expression.alternatives.front();
  if (alternative.property.empty()) return S_FALSE;
  // Filter steps stay on the item, so the property is the item's own: its rows in the index, joined with the
  // links each step asks for. (A criterion the index serves never holds for an item without a value.)
  std::vector<QueryIndex::LinkCondition> conditions;
  for (const PathStep& step : alternative.steps) {
    if (!step.filter) return S_FALSE;
    if (step.closure || step.move == PathMove::ClassItem) continue;  // every existing item passes these
    if (step.move != PathMove::Parents && step.move != PathMove::Children) return S_FALSE;
    conditions.push_back({step.role, step.move == PathMove::Parents, std::nullopt, true});
  }
  HRESULT hr = QueryIndex::VisibleRows(
      txn, alternative.property, criterion,
      [&](const GUID& id, const StoreValue* value) {
        if (!value || criterion.Meets(*value)) out->push_back(id);
      },
      conditions);
  return hr;
}

HRESULT QueryObject::NegatedSelect(const std::u16string& name, const QueryCriterion& negation,
                                   std::vector<GUID>* out) {
  StoreTransaction& txn = *context_->txn;
  const QueryCriterion positive(QueryServerIndex::PositiveCode(negation.Code()), negation.Operand());
  // Without changes of its own the reader sees the committed rows: the server hands back every item with the row
  // that may meet the positive form, in one statement; an item without one meets the negation.
  if (!txn.HasChanges()) {
    HRESULT hr = QueryIndex::EveryItemWithVisibleRow(txn, name, positive, [&](const GUID& id, const StoreValue* value) {
      if (!value || negation.Meets(*value)) out->push_back(id);
    });
    if (hr != S_FALSE) {
      std::sort(out->begin(), out->end());  // in the order of their IDs, as the listed items come
      return hr;
    }
  }
  std::vector<GUID> meeting, changed;
  HRESULT hr = SelectVisibleRows(name, positive, &meeting, &changed);
  if (hr != S_OK) return hr;
  std::vector<GUID> all;
  if ((hr = txn.ListItems(nullptr, &all)) < 0) return hr;
  std::unordered_set<GUID> excluded(meeting.begin(), meeting.end()), changedSet(changed.begin(), changed.end());
  excluded.insert(changed.begin(), changed.end());
  PathEvaluator evaluator(txn, {});
  for (const GUID& id : all) {
    if (!excluded.count(id)) {
      out->push_back(id);
      continue;
    }
    if (!changedSet.count(id)) continue;
    StoreValue value;
    if ((hr = evaluator.ReadProperty(id, name, &value)) < 0) return hr;
    if (negation.Meets(value)) out->push_back(id);
  }
  return S_OK;
}

HRESULT QueryObject::SelectLinkedChildren(const std::u16string& name, const QueryCriterion& criterion,
                                          const StorePath& contexts, std::vector<GUID>* out) {
  StoreTransaction& txn = *context_->txn;
  const PendingChildren& children = *pendingChildren_;
  if (txn.IsHistory() || txn.HasChanges() || !contexts.empty() || !children.path.empty() ||
      children.parents.size() != 1) {
    return S_FALSE;
  }
  // For a present-time reader without contexts and changes, a child's visible value is its current context-free
  // row and its link the live committed one: both are read together.
  QueryIndex::LinkCondition link{children.role, true, children.parents.front(), children.anyLevel};
  return QueryIndex::VisibleRows(
      txn, name, criterion,
      [&](const GUID& id, const StoreValue* value) {
        if (!value || criterion.Meets(*value)) out->push_back(id);
      },
      {link});
}

HRESULT QueryObject::SelectVisibleRows(const std::u16string& name, const QueryCriterion& criterion,
                                       std::vector<GUID>* out, std::vector<GUID>* changed) {
  StoreTransaction& txn = *context_->txn;
  // Such a row implies the item exists (a purge removes the rows) unless the transaction changed the item.
  const bool changes = txn.HasChanges();
  const std::u16string key = StoreNameKey(name);
  std::unordered_set<GUID> seen;
  auto change = [&](const GUID& id) {
    if (seen.insert(id).second) changed->push_back(id);
  };
  HRESULT hr = QueryIndex::VisibleRows(txn, name, criterion, [&](const GUID& id, const StoreValue* value) {
    if (changes && txn.HasPendingChanges(id, key)) {
      change(id);
    } else if (!value || criterion.Meets(*value)) {
      out->push_back(id);
    }
  });
  if (hr != S_OK || !changes) return hr;
  return txn.ForEachPendingItemWithAttribute(key, change);
}

HRESULT QueryObject::KeepCandidates(const std::u16string& name, const QueryCriterion& criterion,
                                    const StorePath& path, const std::vector<GUID>& candidates,
                                    std::vector<GUID>* out) {
  StoreTransaction& txn = *context_->txn;
  const bool server = txn.GetStore().IsServer();
  // On a server store, the values of the candidates the transaction has not changed are read in sets (over all
  // items the same statements ask that they exist); only those it changed are read one by one through it.
  std::unordered_set<GUID> met, changed;
  if (server) {
    const std::u16string key = StoreNameKey(name);
    std::vector<GUID> committed;
    for (const GUID& candidate : candidates) {
      if (!txn.IsHistory() && txn.HasPendingChanges(candidate, key)) changed.insert(candidate);
      else committed.push_back(candidate);
    }
    HRESULT hr = QueryServerIndex::VisibleValues(txn, key, path, committed, !pendingChildren_,
                                                 [&](const GUID& id, const StoreValue& value) {
                                                   if (criterion.Meets(value)) met.insert(id);
                                                 });
    if (hr < 0) return hr;
  }
  PathEvaluator evaluator(txn, path);
  for (const GUID& candidate : candidates) {
    if (!server || changed.count(candidate)) {
      StoreValue value;
      HRESULT hr = evaluator.ReadProperty(candidate, name, &value);
      if (hr < 0) return hr;
      if (value.IsNone() || !criterion.Meets(value)) continue;
    } else if (!met.count(candidate)) {
      continue;
    } else if (pendingAll_) {
      out->push_back(candidate);  // it exists: the set statement asked
      continue;
    }
    bool member = false;
    HRESULT hr = IsLazyMember(candidate, &member);
    if (hr < 0) return hr;
    if (member) out->push_back(candidate);
  }
  return S_OK;
}

HRESULT QueryObject::IsLazyMember(const GUID& candidate, bool* member) {
  if (pendingChildren_) {
    StoreLinkFilter filter;
    filter.child = candidate;
    filter.role = pendingChildren_->role;
    filter.anyLevel = pendingChildren_->anyLevel;
    std::vector<StoreLink> links;
    HRESULT hr = context_->txn->FindLinks(filter, pendingChildren_->path, &links);
    if (hr < 0) return hr;
    const std::vector<GUID>& parents = pendingChildren_->parents;
    *member = std::any_of(links.begin(), links.end(), [&](const StoreLink& link) {
      return std::find(parents.begin(), parents.end(), link.key.parent) != parents.end();
    });
    return S_OK;
  }
  if (pendingParents_) return IsParentOfAnItem(candidate, member);
  if (pendingSelect_) return IsSelectedMember(candidate, member);
  StoreItem row;
  HRESULT hr = context_->txn->GetItem(candidate, &row);
  *member = hr >= 0;
  if (hr == KSCI_E_NOOBJECT) SetErrorInfo(0, nullptr);
  else if (hr < 0) return hr;
  return S_OK;
}

HRESULT QueryObject::IsParentOfAnItem(const GUID& candidate, bool* member) {
  StoreLinkFilter filter;
  filter.parent = candidate;
  filter.role = pendingParents_->role;
  filter.anyLevel = pendingParents_->anyLevel;
  std::vector<StoreLink> links;
  HRESULT hr = context_->txn->FindLinks(filter, pendingParents_->path, &links);
  if (hr < 0) return hr;
  // As the listing finds it: from a child the read filter lets through.
  std::vector<GUID> children;
  for (const StoreLink& link : links) children.push_back(link.key.child);
  QueryRunner runner(*context_->txn, context_->txn->Contexts(), false);
  if ((hr = runner.ApplyReadFilter(&children)) < 0) return hr;
  *member = !children.empty();
  return S_OK;
}

HRESULT QueryObject::FillTableView(LONG columns, BSTR* paths, LONG contextCount, GUID* contextIds,
                                   IKSTableViewWrite* writer, LONG, LONG, LONG, LONG, LONG sortColumn,
                                   LONG sortFlag, IUnknown*) {
  if (!writer) return Invalid(u"The table view is missing.");
  if (columns < 0 || (columns > 0 && !paths)) return Invalid(u"The column paths are missing.");
  if (sortColumn < -1 || sortColumn >= columns) return Invalid(u"The sort column is out of range.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    ComPtr<IKSRowSource> source;
    hr = RowSource::Create(context_, PathOf(contextCount, contextIds), Names(columns, paths), members->Ids(),
                           sortColumn, sortFlag != 0, &source);
    if (hr < 0) return hr;
    return writer->AttachRowSource(source.Get());
  });
}

HRESULT QueryObject::ReadValues(LONG columns, BSTR* paths, LONG contextCount, GUID* contextIds, LONG, LONG,
                                IKSTableViewWrite* writer, VARIANT* values) {
  if (columns <= 0 || !paths) return Invalid(u"The column paths are missing.");
  if (values && values->vt != VT_EMPTY) return Invalid(u"The result VARIANT must be empty.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    std::vector<PathExpression> prepared;
    Store::ReadScope snapshot(context_->txn->GetStore());
    hr = QueryRunner::Prepare(Names(columns, paths), &prepared);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, PathOf(contextCount, contextIds), false);
    std::vector<std::vector<StoreValue>> rows(members->Size());
    for (size_t i = 0; i < members->Size(); ++i) {
      hr = runner.ReadRow(members->At(i), prepared, &rows[i]);
      if (hr < 0) return hr;
    }
    if (writer) {
      hr = RowSource::WriteRows(writer, *context_->txn, PathOf(contextCount, contextIds), members->Ids(), rows);
      if (hr < 0) return hr;
    }
    if (!values) return S_OK;
    if (columns == 1) {
      std::vector<StoreValue> column;
      for (auto& row : rows) column.push_back(std::move(row[0]));
      SAFEARRAY* array = nullptr;
      hr = ValuesToArray(column, &array);
      return hr < 0 ? hr : WrapArray(array, values);
    }
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(rows.size()));
    if (!outer) return CvSetErrorInfo(E_OUTOFMEMORY, kSource, u"Out of memory.");
    VARIANT* data = nullptr;
    SafeArrayAccessData(outer, reinterpret_cast<void**>(&data));
    for (size_t i = 0; i < rows.size() && hr >= 0; ++i) {
      SAFEARRAY* row = nullptr;
      hr = ValuesToArray(rows[i], &row);
      if (hr >= 0) WrapArray(row, &data[i]);
    }
    SafeArrayUnaccessData(outer);
    if (hr < 0) {
      SafeArrayDestroy(outer);
      return hr;
    }
    return WrapArray(outer, values);
  });
}

// op: 0 intersect, 1 union, 2 subtract.
HRESULT QueryObject::SetAlgebra(int op, IKSEngineQuery* other, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!other) return Invalid(u"The other query is missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    std::vector<GUID> otherIds;
    HRESULT hr = MembersAndOther(other, &members, &otherIds);
    if (hr < 0) return hr;
    std::vector<GUID> out;
    if (op == 1) {
      out = members->Ids();
      out.insert(out.end(), otherIds.begin(), otherIds.end());  // duplicates are dropped by Wrap
      return Wrap(out, result);
    }
    std::unordered_set<GUID> inOther(otherIds.begin(), otherIds.end());
    for (const GUID& id : members->Ids()) {
      if ((inOther.count(id) != 0) == (op == 0)) out.push_back(id);
    }
    return Wrap(out, result);
  });
}

HRESULT QueryObject::Intersect(IKSEngineQuery* other, IKSEngineQuery** result) { return SetAlgebra(0, other, result); }
HRESULT QueryObject::Union(IKSEngineQuery* other, IKSEngineQuery** result) { return SetAlgebra(1, other, result); }
HRESULT QueryObject::Subtract(IKSEngineQuery* other, IKSEngineQuery** result) { return SetAlgebra(2, other, result); }

HRESULT QueryObject::Count(ULONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr >= 0) *count = static_cast<ULONG>(members->Size());
    return hr < 0 ? hr : S_OK;
  });
}

HRESULT QueryObject::GetAt(ULONG index, GUID* id) {
  if (!id) return E_POINTER;
  *id = GUID_NULL;
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    if (index >= members->Size()) return Invalid(u"The index is beyond the end of the query.");
    *id = members->At(index);
    return S_OK;
  });
}

HRESULT QueryObject::Add(GUID* id) {
  if (!id) return Invalid(u"The ID is missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    // A class ID adds the class's instances.
    std::vector<GUID> added;
    hr = QueryIds::Expand(*context_->txn, *id, &added);
    if (hr == S_FALSE) {
      return CvSetErrorInfo(KSCI_E_INVALID_ID, kSource, u"The ID added to an engine query names no item.");
    }
    if (hr < 0) return hr;
    bool any = false;
    for (const GUID& one : added) any = members_.Add(one) || any;
    return any ? S_OK : S_FALSE;
  });
}

HRESULT QueryObject::RemoveId(GUID* id) {
  if (!id) return Invalid(u"The ID is missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    return members_.Remove(*id) ? S_OK : S_FALSE;
  });
}

HRESULT QueryObject::CreateEmpty(IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return Guarded([&] { return Wrap({}, result); });
}

HRESULT QueryObject::Contains(GUID* id, LONG* member) {
  if (!member) return E_POINTER;
  *member = 0;
  if (!id) return Invalid(u"The ID is missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr >= 0) *member = members->Contains(*id) ? 1 : 0;
    return hr < 0 ? hr : S_OK;
  });
}

HRESULT QueryObject::LinkAllTo(GUID* object, GUID* linkClass, LONG word, LONG levels, LONG count, GUID* ids,
                               LONG kind) {
  if (!object || !linkClass) return Invalid(u"The object or the link class is missing.");
  if (levels < 0 || levels > count || (count > 0 && !ids)) return Invalid(u"The context levels are out of range.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    StorePath path = StoreMakePath(levels, ids);
    for (const GUID& member : members->Ids()) {
      StoreLinkKey key{*object, member, GUID_NULL, *linkClass};
      hr = context_->txn->AddLink(key, static_cast<uint32_t>(word), kind, path);
      if (hr == KSCI_E_LINKALREADYEXISTS) SetErrorInfo(0, nullptr);
      else if (hr < 0) return hr;
    }
    return S_OK;
  });
}

HRESULT QueryObject::UnlinkAllFrom(GUID* object, GUID* linkClass, LONG first, LONG last, LONG count, GUID* ids,
                                   LONG kind) {
  if (!object || !linkClass) return Invalid(u"The object or the link class is missing.");
  if (count > 0 && !ids) return Invalid(u"The context IDs are missing.");
  if (first < 0 || last < first || last > count) return Invalid(u"The context levels are out of range.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    StorePath path = StoreMakePath(count, ids);
    for (const GUID& member : members->Ids()) {
      StoreLinkKey key{*object, member, GUID_NULL, *linkClass};
      hr = context_->txn->DeleteLink(key, first, last, path);
      if (hr == KSCI_E_LINKNOTFOUND) SetErrorInfo(0, nullptr);
      else if (hr < 0) return hr;
    }
    return S_OK;
  });
}

HRESULT QueryObject::StepProperty(BSTR property, LONG contextCount, GUID* contextIds, LONG,
                                  IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (SysStringLen(property) == 0) return Invalid(u"The property name is missing.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, PathOf(contextCount, contextIds), false);
    std::vector<GUID> reached;
    hr = runner.StepProperty(property, members->Ids(), &reached);
    return hr < 0 ? hr : Wrap(reached, result);
  });
}

HRESULT QueryObject::StepPropertyFrom(BSTR property, LONG, IKSEngineQuery* other, LONG contextCount,
                                      GUID* contextIds, LONG, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (SysStringLen(property) == 0 || !other) return Invalid(u"The property name or the other query is missing.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    std::vector<GUID> targets;
    HRESULT hr = MembersAndOther(other, &members, &targets);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, PathOf(contextCount, contextIds), false);
    std::vector<GUID> kept;
    hr = runner.StepPropertyFrom(property, targets, members->Ids(), &kept);
    return hr < 0 ? hr : Wrap(kept, result);
  });
}

HRESULT QueryObject::ApplyPath(BSTR path, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return Guarded([&] {
    const std::u16string text(path ? path : u"", SysStringLen(path));
    PathExpression expression;
    std::u16string message;
    // Over every item, a path whose first alternative every existing item passes ("?*class%") keeps the list
    // of every item as it is: one listing instead of a read per item.
    const bool keepsAll = pendingAll_ && PathParser::Parse(text, &expression, &message) >= 0 &&
                          !expression.alternatives.empty() &&
                          PathEvaluator::KeepsEveryItem(expression.alternatives.front());
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    if (keepsAll) return Make(context_, *members, false, result);
    QueryRunner runner(*context_->txn, context_->txn->Contexts(), false);
    std::vector<GUID> reached;
    hr = runner.ApplyPath(text, members->Ids(), &reached);
    return hr < 0 ? hr : Wrap(reached, result);
  });
}

HRESULT QueryObject::EvaluatePath(BSTR path, VARIANT parameter, LONG contextCount, GUID* contextIds,
                                  IKSEngineQuery** result, VARIANT* values) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (values && values->vt != VT_EMPTY) return Invalid(u"The result VARIANT must be empty.");
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    QueryRunner runner(*context_->txn, PathOf(contextCount, contextIds), false);
    std::vector<GUID> reached;
    std::vector<StoreValue> found;
    hr = runner.EvaluatePath(std::u16string(path ? path : u"", SysStringLen(path)), parameter, members->Ids(),
                             &reached, values ? &found : nullptr);
    if (hr < 0) return hr;
    SAFEARRAY* array = nullptr;
    if (values) {
      hr = ValuesToArray(found, &array);
      if (hr < 0) return hr;
    }
    hr = Wrap(reached, result);
    if (hr < 0) {
      if (array) SafeArrayDestroy(array);
      return hr;
    }
    if (array) WrapArray(array, values);
    return S_OK;
  });
}

HRESULT QueryObject::SelectInstances(GUID* classId, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!classId) return Invalid(u"The class ID is missing.");
  return Guarded([&] {
    QueryRunner runner(*context_->txn, context_->txn->Contexts(), false);
    std::vector<GUID> kept;
    HRESULT hr = S_OK;
    if (pendingAll_) {
      // The query of every item: the class's instance list answers without reading every item.
      hr = context_->txn->ListItems(classId, &kept);
      if (hr >= 0) hr = runner.ApplyReadFilter(&kept);
    } else {
      const QueryMembers* members = nullptr;  // a lazy step's members are listed now
      hr = Members(&members);
      if (hr >= 0) hr = runner.SelectInstances(*classId, members->Ids(), &kept);
    }
    return hr < 0 ? hr : Wrap(kept, result);
  });
}

HRESULT QueryObject::GetVersionSet(DATE date, LONG contextCount, GUID* contextIds, IKSEngineQuery** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (contextCount > 0 && !contextIds) return Invalid(u"The context IDs are missing.");
  return Guarded([&] {
    const QueryMembers* members = nullptr;
    HRESULT hr = Members(&members);
    if (hr < 0) return hr;
    std::vector<GUID> versions;
    hr = VersionSetBuilder::Build(*context_->txn, members->Ids(), date, PathOf(contextCount, contextIds), &versions);
    return hr < 0 ? hr : Wrap(versions, result);
  });
}

HRESULT QueryObject::Complete() { return S_OK; }
