#include "edm/KsQuerySets.h"

#include "CKSError.h"
#include "edm/KsEdmStrings.h"
#include "KsPropertyNames.h"
#include "edm/KsSearchNames.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr ULONG kLaterThan = 5;

HRESULT Handed(CKSError& error, ComPtr<IKSObjectQuery>& made, IKSObjectQuery** result) {
  if (!made) return error.Raise(E_UNEXPECTED);
  *result = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT KsIdsOfQuery(CKSError& error, IKSObjectQuery* query, std::vector<GUID>* ids) {
  ComPtr<IKSEngineQuery> engine;
  HRESULT hr = query->get_EngineQuery(&engine);
  if (FAILED(hr)) return error.TakeOver(hr, query);
  ULONG count = 0;
  if (FAILED(hr = engine->Count(&count))) return error.TakeOver(hr, engine.Get());
  for (ULONG at = 0; at < count; ++at) {
    GUID id{};
    if (FAILED(hr = engine->GetAt(at, &id))) return error.TakeOver(hr, engine.Get());
    ids->push_back(id);
  }
  return S_OK;
}

HRESULT KsCombineQueries(CKSError& error, IKSObjectQuery* left, IKSObjectQuery* right, KsSetOperation op,
                         IKSObjectQuery** result) {
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = error.Ask(right, IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> combined;
  switch (op) {
    case KsSetOperation::Unite: hr = left->Union(other.Get(), &combined); break;
    case KsSetOperation::Intersect: hr = left->Intersect(other.Get(), &combined); break;
    case KsSetOperation::Subtract: hr = left->Subtract(other.Get(), &combined); break;
  }
  if (FAILED(hr)) return error.TakeOver(hr, left);
  return Handed(error, combined, result);
}

HRESULT KsEmptyQueryLike(CKSError& error, IKSObjectQuery* like, IKSObjectQuery** result) {
  return KsCombineQueries(error, like, like, KsSetOperation::Subtract, result);
}

HRESULT KsQueryOfIds(CKSError& error, IUnknown* section, IKSObjectQuery* like, const std::vector<GUID>& ids,
                     IKSObjectQuery** result) {
  ComPtr<IKSEngineQuery> engine, set;
  HRESULT hr = like->get_EngineQuery(&engine);
  if (FAILED(hr)) return error.TakeOver(hr, like);
  if (FAILED(hr = engine->CreateEmpty(&set))) return error.TakeOver(hr, engine.Get());
  for (GUID id : ids) {
    hr = set->Add(&id);
    if (hr == KSCI_E_INVALID_ID) continue;  // an object the store does not know (any more)
    if (FAILED(hr)) return error.TakeOver(hr, set.Get());
  }
  error.ClearErrorInfo();
  ComPtr<IKSSection2> owner;
  if (FAILED(hr = error.Ask(section, IID_IKSSection2, owner.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSObjectQuery> made;
  if (FAILED(hr = owner->CreateQueryFromEngineQuery(set.Get(), &made))) return error.TakeOver(hr, owner.Get());
  return Handed(error, made, result);
}

HRESULT KsStepLink(CKSError& error, IKSObjectQuery* from, REFGUID link, bool down, bool allContexts,
                   IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> reached;
  HRESULT hr = S_OK;
  if (allContexts) {
    ComPtr<IKSObjectQuery2> everyLevel;
    if (FAILED(hr = error.Ask(from, IID_IKSObjectQuery2, everyLevel.ReleaseAndGetAddressOf()))) return hr;
    hr = down ? everyLevel->Navigate1AllContexts(link, 0, &reached) : everyLevel->Navigate2AllContexts(link, 0, &reached);
  } else {
    hr = down ? from->Navigate1(link, 0, &reached) : from->Navigate2(link, 0, &reached);
  }
  if (FAILED(hr)) return error.TakeOver(hr, from);
  return Handed(error, reached, result);
}

HRESULT KsChangedSince(CKSError& error, IKSObjectQuery* query, DATE since, IKSObjectQuery** changed) {
  BStr modified, updated(u"_FTUPDATED");
  HRESULT hr = KsPropertyPathOfText(error, KsLoadStringCached(kIdsFileSystemPropertySet),
                                    KsLoadStringCached(kIdsModifiedProperty), &modified, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  if (!updated.Get()) return error.Raise(E_OUTOFMEMORY);
  BSTR paths[] = {updated.Get(), modified.Get()};
  ULONG operators[] = {kLaterThan, kLaterThan};
  VARIANT values[2];
  for (VARIANT& value : values) {
    VariantInit(&value);
    value.vt = VT_DATE;
    value.date = since;
  }
  ComPtr<IKSObjectQuery> made;
  hr = query->SelectByPaths(1, 2, paths, operators, values, 0, 0, &made);
  if (FAILED(hr)) return error.TakeOver(hr, query);
  return Handed(error, made, changed);
}

HRESULT KsSubtree(CKSError& error, IKSObjectQuery* start, REFGUID link, bool allContexts, IKSObjectQuery** tree) {
  ComPtr<IKSObjectQuery> all(start), level(start);
  for (;;) {
    ComPtr<IKSObjectQuery> below, fresh, grown;
    HRESULT hr = KsStepLink(error, level.Get(), link, true, allContexts, &below);
    if (SUCCEEDED(hr)) hr = KsCombineQueries(error, below.Get(), all.Get(), KsSetOperation::Subtract, &fresh);
    LONG count = 0;
    if (SUCCEEDED(hr) && FAILED(hr = fresh->get_Count(&count))) error.TakeOver(hr, fresh.Get());
    if (FAILED(hr)) return hr;
    if (count == 0) break;
    if (FAILED(hr = KsCombineQueries(error, all.Get(), fresh.Get(), KsSetOperation::Unite, &grown))) return hr;
    all = grown;
    level = fresh;
  }
  *tree = all.Detach();
  return S_OK;
}

HRESULT KsInstancesOfTypes(CKSError& error, IUnknown* sectionObject, IKSObjectQuery* types, REFGUID classLink,
                           IKSObjectQuery* all, IKSObjectQuery** instances) {
  ComPtr<IKSObjectQuery> classes;
  HRESULT hr = KsStepLink(error, types, classLink, true, true, &classes);
  ComPtr<IKSEngineQuery> classSet, allSet;
  if (SUCCEEDED(hr) && FAILED(hr = classes->get_EngineQuery(&classSet))) error.TakeOver(hr, classes.Get());
  if (SUCCEEDED(hr) && FAILED(hr = all->get_EngineQuery(&allSet))) error.TakeOver(hr, all);
  ULONG count = 0;
  if (SUCCEEDED(hr) && FAILED(hr = classSet->Count(&count))) error.TakeOver(hr, classSet.Get());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> result;
  if (FAILED(hr = KsEmptyQueryLike(error, all, &result))) return hr;
  ComPtr<IKSSection2> section;
  if (FAILED(hr = error.Ask(sectionObject, IID_IKSSection2, section.ReleaseAndGetAddressOf()))) return hr;
  for (ULONG i = 0; i < count; ++i) {
    GUID classId{};
    ComPtr<IKSEngineQuery> found;
    ComPtr<IKSObjectQuery> ofClass, grown;
    if (FAILED(hr = classSet->GetAt(i, &classId))) return error.TakeOver(hr, classSet.Get());
    if (FAILED(hr = allSet->SelectInstances(&classId, &found))) return error.TakeOver(hr, allSet.Get());
    if (FAILED(hr = section->CreateQueryFromEngineQuery(found.Get(), &ofClass))) {
      return error.TakeOver(hr, section.Get());
    }
    if (FAILED(hr = KsCombineQueries(error, result.Get(), ofClass.Get(), KsSetOperation::Unite, &grown))) return hr;
    result = grown;
  }
  *instances = result.Detach();
  return S_OK;
}

}  // namespace edm
