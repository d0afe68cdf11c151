#include "CKSObjectQuery.h"

#include "KsErrorTable.h"
#include "KsPropertyArrays.h"
#include "KsQueryPlaceholders.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObject.h>

#include <new>

namespace {

// The engine's derivation forms: A and B (with a context flag), C, D and E.
enum DeriveKind : LONG { kDeriveA = 1, kDeriveB = 2, kDeriveC = 3, kDeriveD = 4, kDeriveE = 5 };

// Operator codes whose value is not converted to the property's type: "has no value" and "differs counting
// absence as a value".
constexpr ULONG kOperatorNoValue = 9;
constexpr ULONG kOperatorDiffersOrAbsent = 10;

}  // namespace

CKSObjectQuery::CKSObjectQuery(IUnknown* parent, IKSInternalSection* section, IKSEngineQuery* engineQuery,
                               ULONG contextCount, const GUID* contextIds, bool narrow)
    : CKSObjectCounter(parent), section_(section), engine_(engineQuery), narrow_(narrow) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSInternalObjectQuery);
  InitTypeInfo(IID_DKSObjectQuery, static_cast<DKSObjectQuery*>(this));
  if (contextCount && contextIds) contexts_.assign(contextIds, contextIds + contextCount);
  if (narrow_ && engine_) NarrowEngineSet();
}

CKSObjectQuery::~CKSObjectQuery() = default;

void* CKSObjectQuery::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSObjectQuery || iid == IID_IKSObjectQuery2 ||
      iid == IID_IKSObjectQuery3 || iid == IID_IKSObjectQuery4 || iid == IID_IKSObjectQuery5 ||
      iid == IID_IKSInternalObjectQuery) {
    return static_cast<IKSInternalObjectQuery*>(this);
  }
  if (iid == IID_DKSObjectQuery || iid == IID_IDispatch) return static_cast<DKSObjectQuery*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

// ---- Creation

HRESULT CKSObjectQuery::CreateInstance(IUnknown* parent, IUnknown* section, IKSEngineQuery* engineQuery,
                                       ULONG contextCount, const GUID* contextIds, bool narrow,
                                       IKSInternalObjectQuery** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (contextCount > kMaxContexts) return E_INVALIDARG;
  ComPtr<IKSInternalSection> internal;
  if (section) {
    const HRESULT hr = section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) return hr;
  }
  auto* query = new (std::nothrow) CKSObjectQuery(parent, internal.Get(), engineQuery, contextCount, contextIds,
                                                  narrow);
  if (!query) return E_OUTOFMEMORY;
  *out = static_cast<IKSInternalObjectQuery*>(query);
  return S_OK;
}

HRESULT CKSObjectQuery::CreateInSectionContext(IUnknown* parent, IKSInternalSection* section,
                                               IKSEngineQuery* engineQuery, IKSInternalObjectQuery** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!section) return E_UNEXPECTED;
  LONG count = 0;
  GUID* ids = nullptr;
  HRESULT hr = section->GetContextIds(&count, &ids);
  if (FAILED(hr)) return hr;
  hr = CreateInstance(parent, section, engineQuery, static_cast<ULONG>(count), ids, false, out);
  CoTaskMemFree(ids);
  return hr;
}

// A failure is kept in the error object; the query then keeps its set as it was given.
// Derived queries are narrowed over the related-item link while the narrow flag is set.
void CKSObjectQuery::NarrowEngineSet() {
  ComPtr<IKSEngineQuery> reached;
  GUID linkClass = kKsRelatedItemLink;
  HRESULT hr = engine_->StepLink(1, &linkClass, 1, 1, ContextCount(false), ContextList(false), 0, &reached);
  if (FAILED(hr) || !reached) {
    if (FAILED(hr)) Error().TakeOver(hr, engine_.Get());
    return;
  }
  ComPtr<IKSEngineQuery> narrowed;
  hr = engine_->Intersect(reached.Get(), &narrowed);
  if (FAILED(hr)) {
    Error().TakeOver(hr, engine_.Get());
    return;
  }
  if (narrowed) engine_ = narrowed;
}

// ---- Wrapping derived sets

HRESULT CKSObjectQuery::WrapIn(IKSEngineQuery* result, ULONG contextCount, const GUID* contextIds, REFIID iid,
                               void** out) {
  if (!result) return S_OK;  // the engine made no set: nothing is handed out
  ComPtr<IKSInternalObjectQuery> made;
  HRESULT hr = CreateInstance(Counter(), section_.Get(), result, contextCount, contextIds, narrow_, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  hr = made->QueryInterface(iid, out);
  return FAILED(hr) ? Error().TakeOver(hr, made.Get()) : S_OK;
}

HRESULT CKSObjectQuery::Wrap(IKSEngineQuery* result, REFIID iid, void** out) {
  return WrapIn(result, static_cast<ULONG>(contexts_.size()), contexts_.data(), iid, out);
}

HRESULT CKSObjectQuery::WrapInSectionContext(IKSEngineQuery* result, void** out) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  LONG count = 0;
  GUID* ids = nullptr;
  HRESULT hr = section_->GetContextIds(&count, &ids);
  if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
  hr = count > static_cast<LONG>(kMaxContexts) ? Error().Raise(E_INVALIDARG)
                                                : WrapIn(result, count, ids, IID_IKSObjectQuery3, out);
  CoTaskMemFree(ids);
  return hr;
}

// ---- Link steps

HRESULT CKSObjectQuery::Step(LONG kind, REFGUID linkClassId, bool allContexts, LONG options, REFIID iid,
                             void** out) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  if (kind < 1 || kind > 6) return Error().Raise(E_UNEXPECTED);
  GUID linkClass = linkClassId;
  ComPtr<IKSEngineQuery> result;
  const HRESULT hr = engine_->StepLink(kind, &linkClass, allContexts ? 0 : 1, 1, ContextCount(allContexts),
                                       ContextList(allContexts), options, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return Wrap(result.Get(), iid, out);
}

#define KS_QUERY_STEP(method, kind, all)                                                      \
  HRESULT CKSObjectQuery::method(REFGUID linkClassId, LONG options, IKSObjectQuery** query) { \
    return Step(kind, linkClassId, all, options, IID_IKSObjectQuery, reinterpret_cast<void**>(query)); \
  }
KS_QUERY_STEP(Navigate1, 1, false)
KS_QUERY_STEP(Navigate2, 2, false)
KS_QUERY_STEP(Navigate3, 3, false)
KS_QUERY_STEP(Navigate4, 4, false)
KS_QUERY_STEP(Navigate5, 5, false)
KS_QUERY_STEP(Navigate6, 6, false)
KS_QUERY_STEP(Navigate1AllContexts, 1, true)
KS_QUERY_STEP(Navigate2AllContexts, 2, true)
#undef KS_QUERY_STEP

// The version link (which ties an object to the context levels it belongs to) followed down and up again, both
// without the context flag but with the path.
HRESULT CKSObjectQuery::Restricted(IKSEngineQuery* from, IKSEngineQuery** out) {
  GUID linkClass = kKsVersionLink;
  ComPtr<IKSEngineQuery> down;
  HRESULT hr = from->StepLink(1, &linkClass, 0, 1, ContextCount(false), ContextList(false), 0, &down);
  if (FAILED(hr)) return Error().TakeOver(hr, from);
  if (!down) return S_OK;
  hr = down->StepLink(2, &linkClass, 0, 1, ContextCount(false), ContextList(false), 0, out);
  return FAILED(hr) ? Error().TakeOver(hr, down.Get()) : hr;
}

HRESULT CKSObjectQuery::RestrictToContexts(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSEngineQuery> result;
  const HRESULT hr = Restricted(engine_.Get(), &result);
  if (FAILED(hr)) return hr;
  return Wrap(result.Get(), IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

// ---- Derivations

HRESULT CKSObjectQuery::Derive(LONG kind, bool allContexts, bool restrict, REFIID iid, void** out) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSEngineQuery> result;
  HRESULT hr = engine_->Derive(kind, allContexts ? 0 : 1, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  if (restrict && result) {
    ComPtr<IKSEngineQuery> restricted;
    hr = Restricted(result.Get(), &restricted);
    if (FAILED(hr)) return hr;
    result = restricted;
  }
  return Wrap(result.Get(), iid, out);
}

HRESULT CKSObjectQuery::DeriveQueryA(LONG allContexts, IKSObjectQuery** query) {
  return Derive(kDeriveA, allContexts != 0, allContexts == 0, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryB(LONG allContexts, IKSObjectQuery** query) {
  return Derive(kDeriveB, allContexts != 0, false, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryC(IKSObjectQuery** query) {
  return Derive(kDeriveC, true, false, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryD(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  if (!engine_) return Error().Raise(E_FAIL);
  ComPtr<IKSEngineQuery> result;
  const HRESULT hr = engine_->Derive(kDeriveD, 0, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return WrapInSectionContext(result.Get(), reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::DeriveQueryE(IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  if (!engine_) return Error().Raise(E_FAIL);
  ComPtr<IKSEngineQuery> result;
  const HRESULT hr = engine_->Derive(kDeriveE, 0, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return WrapInSectionContext(result.Get(), reinterpret_cast<void**>(query));
}

// ---- Property conditions

HRESULT CKSObjectQuery::RunSelect(LONG mode, ULONG count, BSTR* paths, ULONG* operators, const VARIANT* values,
                                  const std::vector<LONG>* types, bool allContexts, LONG options, REFIID iid,
                                  void** out) {
  std::vector<VariantValue> bound(count);
  for (ULONG i = 0; i < count; ++i) {
    const HRESULT copied = VariantCopy(bound[i].Ptr(), const_cast<VARIANT*>(&values[i]));
    if (FAILED(copied)) return Error().Raise(copied);
  }
  HRESULT hr = KsReplaceQueryPlaceholders(Error(), section_.Get(), bound);
  if (FAILED(hr)) return hr;
  for (ULONG i = 0; types && i < count; ++i) {
    const VARTYPE held = bound[i].Type();
    if (operators[i] == kOperatorNoValue || operators[i] == kOperatorDiffersOrAbsent || held == VT_EMPTY ||
        held == VT_NULL) {
      continue;
    }
    VARTYPE wanted = VT_EMPTY;
    hr = Error().PropertyTypeToVarType((*types)[i], &wanted);
    if (SUCCEEDED(hr)) hr = VariantChangeType(bound[i].Ptr(), bound[i].Ptr(), 0, wanted);
    if (FAILED(hr)) return Error().Raise(hr);
  }
  std::vector<VARIANT> plain(count);
  for (ULONG i = 0; i < count; ++i) plain[i] = bound[i].Get();  // borrowed: bound keeps ownership
  ComPtr<IKSEngineQuery> result;
  hr = engine_->Select(mode, static_cast<LONG>(count), paths, operators, plain.data(), ContextCount(allContexts),
                       ContextList(allContexts), options, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return Wrap(result.Get(), iid, out);
}

HRESULT CKSObjectQuery::SelectByPaths(LONG mode, ULONG count, BSTR* paths, ULONG* operators, VARIANT* values,
                                      LONG allContexts, LONG options, IKSObjectQuery** query) {
  return Error().Guard([&]() -> HRESULT {
    if (!engine_) return Error().Raise(E_UNEXPECTED);
    if (!query || (count && (!paths || !operators || !values))) return Error().Raise(E_INVALIDARG);
    return RunSelect(mode, count, paths, operators, values, nullptr, allContexts != 0, options,
                     IID_IKSObjectQuery, reinterpret_cast<void**>(query));
  });
}

HRESULT CKSObjectQuery::SelectByProperties(LONG mode, ULONG count, IUnknown* properties, ULONG* operators,
                                           VARIANT* values, LONG allContexts, LONG options,
                                           IKSObjectQuery** query) {
  return Error().Guard([&]() -> HRESULT {
    if (!engine_) return Error().Raise(E_UNEXPECTED);
    if (!query || (count && (!operators || !values))) return Error().Raise(E_INVALIDARG);
    KsPropertyArrays arrays;
    HRESULT hr = KsCollectionToObjectArrays(&Error(), section_.Get(), properties, KsPropertyArrays::kTypes, -1,
                                            arrays);
    if (FAILED(hr)) return hr;
    if (arrays.Count() != count) return Error().Raise(E_INVALIDARG);
    return RunSelect(mode, count, arrays.PathArray(), operators, values, &arrays.types, allContexts != 0, options,
                     IID_IKSObjectQuery, reinterpret_cast<void**>(query));
  });
}

// ---- Table views and values

HRESULT CKSObjectQuery::WriterOf(IUnknown* tableView, ComPtr<IKSTableViewWrite>& writer) {
  const HRESULT hr = tableView->QueryInterface(IID_IKSTableViewWrite, reinterpret_cast<void**>(&writer));
  return FAILED(hr) ? Error().TakeOver(hr, tableView) : hr;
}

HRESULT CKSObjectQuery::FillWith(LONG columns, BSTR* paths, IUnknown* tableView, LONG sortColumn, LONG sortFlag) {
  ComPtr<IKSTableViewWrite> writer;
  HRESULT hr = WriterOf(tableView, writer);
  if (FAILED(hr)) return hr;
  hr = engine_->FillTableView(columns, paths, ContextCount(false), ContextList(false), writer.Get(), 0, 0, 0, 0,
                              sortColumn, sortFlag, nullptr);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

HRESULT CKSObjectQuery::FillTableView(IUnknown* tableView, IUnknown* properties, LONG sortColumn,
                                      VARIANT_BOOL sortFlag) {
  return Error().Guard([&]() -> HRESULT {
    if (!engine_) return Error().Raise(E_UNEXPECTED);
    if (!tableView) return Error().Raise(E_INVALIDARG);
    KsPropertyArrays arrays;
    if (properties) {
      const HRESULT hr = KsCollectionToObjectArrays(&Error(), section_.Get(), properties, KsPropertyArrays::kPaths,
                                                    sortColumn, arrays);
      if (FAILED(hr)) return hr;
    } else if (sortColumn != -1) {
      return Error().Raise(E_INVALIDARG);
    }
    return FillWith(static_cast<LONG>(arrays.Count()), arrays.PathArray(), tableView, sortColumn,
                    sortFlag ? 1 : 0);
  });
}

HRESULT CKSObjectQuery::FillTableViewSorted(LONG columns, BSTR* paths, IUnknown* tableView, LONG sortColumn,
                                            VARIANT_BOOL sortFlag) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if (!tableView || columns < 0 || (columns && !paths)) return Error().Raise(E_INVALIDARG);
  if (sortColumn < -1 || sortColumn >= columns) return Error().Raise(E_INVALIDARG);
  return FillWith(columns, paths, tableView, sortColumn, sortFlag ? 1 : 0);
}

HRESULT CKSObjectQuery::FillTableViewByPaths(LONG columns, BSTR* paths, IUnknown* tableView) {
  return FillTableViewSorted(columns, paths, tableView, -1, VARIANT_TRUE);
}

HRESULT CKSObjectQuery::ReadColumn(IUnknown* tableView, IUnknown* properties, LONG allContexts, LONG flags1,
                                   LONG flags2) {
  return Error().Guard([&]() -> HRESULT {
    if (!engine_) return Error().Raise(E_UNEXPECTED);
    if (!tableView || !properties) return Error().Raise(E_INVALIDARG);
    KsPropertyArrays arrays;
    HRESULT hr = KsCollectionToObjectArrays(&Error(), section_.Get(), properties, KsPropertyArrays::kPaths, -1,
                                            arrays);
    if (FAILED(hr)) return hr;
    if (arrays.Count() != 1) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSTableViewWrite> writer;
    hr = WriterOf(tableView, writer);
    if (FAILED(hr)) return hr;
    const bool all = allContexts != 0;
    hr = engine_->ReadValues(1, arrays.PathArray(), ContextCount(all), ContextList(all), flags1, flags2,
                             writer.Get(), nullptr);
    return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
  });
}

HRESULT CKSObjectQuery::ReadValues(IUnknown* tableView, VARIANT* values, LONG columns, BSTR* paths,
                                   LONG allContexts, LONG flags1, LONG flags2) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if ((values && values->vt != VT_EMPTY) || columns < 0 || (columns && !paths)) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSTableViewWrite> writer;
  if (tableView) {
    const HRESULT hr = WriterOf(tableView, writer);
    if (FAILED(hr)) return hr;
  }
  const bool all = allContexts != 0;
  const HRESULT hr = engine_->ReadValues(columns, paths, ContextCount(all), ContextList(all), flags1, flags2,
                                         writer.Get(), values);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

// ---- Set operations

HRESULT CKSObjectQuery::EngineOf(IKSInternalObjectQuery* other, ComPtr<IKSEngineQuery>& engine) {
  if (!other) return Error().Raise(E_INVALIDARG);
  const HRESULT hr = other->get_EngineQuery(&engine);
  return FAILED(hr) ? Error().TakeOver(hr, other) : hr;
}

HRESULT CKSObjectQuery::Combine(int operation, IKSInternalObjectQuery* other, REFIID iid, void** out) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if (!out) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSEngineQuery> second;
  HRESULT hr = EngineOf(other, second);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> result;
  switch (operation) {
    case kIntersect: hr = engine_->Intersect(second.Get(), &result); break;
    case kUnion: hr = engine_->Union(second.Get(), &result); break;
    default: hr = engine_->Subtract(second.Get(), &result); break;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return Wrap(result.Get(), iid, out);
}

HRESULT CKSObjectQuery::Intersect(IKSInternalObjectQuery* other, IKSObjectQuery** query) {
  return Combine(kIntersect, other, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::Union(IKSInternalObjectQuery* other, IKSObjectQuery** query) {
  return Combine(kUnion, other, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::Subtract(IKSInternalObjectQuery* other, IKSObjectQuery** query) {
  return Combine(kSubtract, other, IID_IKSObjectQuery, reinterpret_cast<void**>(query));
}

// ---- The engine set and its direct operations

HRESULT CKSObjectQuery::get_EngineQuery(IKSEngineQuery** engineQuery) {
  if (!engineQuery) return Error().Raise(E_INVALIDARG);
  *engineQuery = nullptr;
  if (!engine_) return Error().Raise(E_FAIL);
  *engineQuery = ComPtr<IKSEngineQuery>(engine_).Detach();
  return S_OK;
}

HRESULT CKSObjectQuery::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  ULONG members = 0;
  const HRESULT hr = engine_->Count(&members);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  *count = static_cast<LONG>(members);
  return S_OK;
}

HRESULT CKSObjectQuery::ObjectIdOf(IKSObject* object, GUID* id) {
  if (!object) return Error().Raise(E_INVALIDARG);
  const HRESULT hr = object->GetID(id);
  return FAILED(hr) ? Error().TakeOver(hr, object) : hr;
}

// The link of every member to object belongs to the first level of the query's context path (context-free on
// an empty path).
HRESULT CKSObjectQuery::ApplyToObjectA(IKSObject* object, REFGUID linkClassId, LONG flag) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = ObjectIdOf(object, &id);
  if (FAILED(hr)) return hr;
  GUID linkClass = linkClassId;
  const LONG levels = contexts_.empty() ? 0 : 1;
  hr = engine_->LinkAllTo(&id, &linkClass, flag ? 0xFFFF : 0, levels, ContextCount(false), ContextList(false), 7);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

HRESULT CKSObjectQuery::ApplyToObjectB(IKSObject* object, REFGUID linkClassId, LONG /*unused*/) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  HRESULT hr = ObjectIdOf(object, &id);
  if (FAILED(hr)) return hr;
  GUID linkClass = linkClassId;
  const LONG level = contexts_.empty() ? 0 : 1;
  hr = engine_->UnlinkAllFrom(&id, &linkClass, level, level, ContextCount(false), ContextList(false), 7);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

// The forwarded operations: A and B ask whether the object with that ID is a member (the options are the
// caller's and carry no meaning here), C takes it out of the engine set.
HRESULT CKSObjectQuery::ForwardA(REFGUID id, LONG /*option*/, LONG* result) {
  if (!engine_) return Error().Raise(E_UNEXPECTED);
  if (!result) return Error().Raise(E_INVALIDARG);
  GUID member = id;
  const HRESULT hr = engine_->Contains(&member, result);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

HRESULT CKSObjectQuery::ForwardB(REFGUID id, LONG option1, LONG /*option2*/, LONG* result) {
  return ForwardA(id, option1, result);
}

HRESULT CKSObjectQuery::ForwardC(REFGUID id) {
  if (!engine_) return Error().Raise(E_FAIL);
  GUID member = id;
  const HRESULT hr = engine_->RemoveId(&member);
  return FAILED(hr) ? Error().TakeOver(hr, engine_.Get()) : hr;
}

HRESULT CKSObjectQuery::Reserved() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSObjectQuery::put_NarrowDerived(VARIANT_BOOL narrow) {
  narrow_ = narrow == VARIANT_TRUE;
  return S_OK;
}

// ---- Property steps, bound to the caller's context path

HRESULT CKSObjectQuery::StepProperty(BSTR property, ULONG contextCount, GUID* contextIds, LONG options,
                                     IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  if (contextCount > kMaxContexts || (contextCount && !contextIds)) return Error().Raise(E_INVALIDARG);
  if (!engine_) return Error().Raise(E_FAIL);
  ComPtr<IKSEngineQuery> result;
  const HRESULT hr = engine_->StepProperty(property, static_cast<LONG>(contextCount), contextIds, options, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return WrapIn(result.Get(), contextCount, contextIds, IID_IKSObjectQuery3, reinterpret_cast<void**>(query));
}

HRESULT CKSObjectQuery::StepPropertyFrom(BSTR property, LONG options, IKSInternalObjectQuery* other,
                                         ULONG contextCount, GUID* contextIds, LONG options2,
                                         IKSObjectQuery** query) {
  if (!query || !other) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  if (contextCount > kMaxContexts || (contextCount && !contextIds)) return Error().Raise(E_INVALIDARG);
  if (!engine_) return Error().Raise(E_FAIL);
  ComPtr<IKSEngineQuery> second;
  HRESULT hr = EngineOf(other, second);
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> result;
  hr = engine_->StepPropertyFrom(property, options, second.Get(), static_cast<LONG>(contextCount), contextIds,
                                 options2, &result);
  if (FAILED(hr)) return Error().TakeOver(hr, engine_.Get());
  return WrapIn(result.Get(), contextCount, contextIds, IID_IKSObjectQuery3, reinterpret_cast<void**>(query));
}
