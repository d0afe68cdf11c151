#include "KsQuerySteps.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>

namespace {

template <class T>
HRESULT Ask(IKSObjectQuery* query, const IID& iid, T** out) {
  return query->QueryInterface(iid, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT KsQueryRelated(IKSObjectQuery* from, REFGUID linkKind, KsRelation kind, bool allContexts,
                       IKSObjectQuery** query) {
  if (!from || !query) return E_INVALIDARG;
  *query = nullptr;
  if (!allContexts) {
    return kind == KsRelation::Kind1 ? from->Navigate1(linkKind, 0, query) : from->Navigate2(linkKind, 0, query);
  }
  ComPtr<IKSObjectQuery2> chain;
  HRESULT hr = Ask(from, IID_IKSObjectQuery2, &chain);
  if (FAILED(hr)) return hr;
  return kind == KsRelation::Kind1 ? chain->Navigate1AllContexts(linkKind, 0, query)
                                   : chain->Navigate2AllContexts(linkKind, 0, query);
}

HRESULT KsQueryUnion(IKSObjectQuery* first, IKSObjectQuery* second, IKSObjectQuery** query) {
  if (!first || !second || !query) return E_INVALIDARG;
  *query = nullptr;
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = Ask(second, IID_IKSInternalObjectQuery, &other);
  if (FAILED(hr)) return hr;
  return first->Union(other.Get(), query);
}
