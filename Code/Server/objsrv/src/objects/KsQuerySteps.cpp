#include "KsQuerySteps.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>

HRESULT KsQueryRelated(IKSObjectQuery* from, REFGUID linkKind, KsRelation kind, bool allContexts,
                       IKSObjectQuery** query) {
  if (!from || !query) return E_INVALIDARG;
  *query = nullptr;
  if (!allContexts) {
    return kind == KsRelation::Kind1 ? from->Navigate1(linkKind, 0, query) : from->Navigate2(linkKind, 0, query);
  }
  ComPtr<IKSObjectQuery2> chain;
  HRESULT hr = from->QueryInterface(IID_IKSObjectQuery2, reinterpret_cast<void**>(&chain));
  if (FAILED(hr)) return hr;
  return kind == KsRelation::Kind1 ? chain->Navigate1AllContexts(linkKind, 0, query)
                                   : chain->Navigate2AllContexts(linkKind, 0, query);
}

HRESULT KsQueryUnion(IKSObjectQuery* first, IKSObjectQuery* second, IKSObjectQuery** query) {
  if (!first || !second || !query) return E_INVALIDARG;
  *query = nullptr;
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = second->QueryInterface(IID_IKSInternalObjectQuery, reinterpret_cast<void**>(&other));
  if (FAILED(hr)) return hr;
  return first->Union(other.Get(), query);
}
