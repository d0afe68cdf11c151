#include "KsRepositoryConditionMatcher.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsQuerySets.h"
#include "workflow/KsRepositoryOfDocument.h"

#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <vector>

namespace edm {

namespace {

// The object IDs of the conditions' stored objects.
HRESULT ConditionIds(CKSError& error, const std::vector<ComPtr<IKSWorkflowCondition>>& conditions,
                     std::vector<GUID>* ids) {
  for (const ComPtr<IKSWorkflowCondition>& condition : conditions) {
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOf(error, condition.Get(), &persistent);
    ComPtr<IKSObject> object;
    if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
    GUID id{};
    if (SUCCEEDED(hr) && FAILED(hr = object->GetID(&id))) error.TakeOver(hr, object.Get());
    if (FAILED(hr)) return hr;
    ids->push_back(id);
  }
  return S_OK;
}

// The automation face of a query of section holding ids.
HRESULT QueryFace(CKSError& error, IKSSection* section, IKSObjectQuery* like, const std::vector<GUID>& ids,
                  IDispatch** face) {
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = KsQueryOfIds(error, section, like, ids, &query);
  return SUCCEEDED(hr) ? error.Ask(query.Get(), IID_IDispatch, face) : hr;
}

}  // namespace

HRESULT KsRepositoryConditionMatcher::Matches(bool logicalOr,
                                              const std::vector<ComPtr<IKSWorkflowCondition>>& conditions,
                                              bool* matches) {
  CKSError& error = part_.Error();
  if (!matches) return error.Raise(E_POINTER);
  *matches = false;
  ComPtr<IKSSection> section;
  HRESULT hr = error.Ask(part_.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> all;
  if (FAILED(hr = section->CreateQuery(0, 1, &all)) || !all) {
    return FAILED(hr) ? error.TakeOver(hr, section.Get()) : error.Raise(E_UNEXPECTED);
  }
  std::vector<GUID> conditionIds;
  if (FAILED(hr = ConditionIds(error, conditions, &conditionIds))) return hr;
  GUID documentId{};
  if (FAILED(hr = part_.PersistentObject()->GetID(&documentId))) return error.TakeOver(hr, part_.PersistentObject());
  ComPtr<IDispatch> filters, candidates;
  if (FAILED(hr = QueryFace(error, section.Get(), all.Get(), conditionIds, filters.ReleaseAndGetAddressOf())) ||
      FAILED(hr = QueryFace(error, section.Get(), all.Get(), {documentId}, candidates.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  // The document's repository evaluates the conditions as it evaluates any stored property filters.
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = KsRepositoryOfDocument(error, document_, repository.ReleaseAndGetAddressOf()))) return hr;
  IDispatch* narrowed = candidates.Detach();
  hr = repository->EvaluateFilterQuery(logicalOr ? 1 : 0, filters.Get(), &narrowed);
  candidates.Attach(narrowed);
  if (FAILED(hr)) return error.TakeOver(hr, repository.Get());
  if (!narrowed) return error.Raise(E_UNEXPECTED);
  // The document meets the conditions when the narrowed query still holds it.
  ComPtr<IKSObjectQuery> result;
  ComPtr<IKSEngineQuery> engine;
  if (FAILED(hr = error.Ask(narrowed, IID_IKSObjectQuery, result.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = result->get_EngineQuery(&engine))) return error.TakeOver(hr, result.Get());
  ULONG count = 0;
  if (FAILED(hr = engine->Count(&count))) return error.TakeOver(hr, engine.Get());
  for (ULONG i = 0; i < count && !*matches; ++i) {
    GUID id{};
    if (FAILED(hr = engine->GetAt(i, &id))) return error.TakeOver(hr, engine.Get());
    *matches = id == documentId;
  }
  return S_OK;
}

}  // namespace edm
