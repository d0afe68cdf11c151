#include "edm/KsContainerLookups.h"

#include "edm/CKSEDMBase.h"
#include "KsWrapperErrors.h"

#include <Com/ComPtr.h>

namespace edm {

namespace {

// One step down over linkClass from every object of from, at the context level the caller chose. A step that
// yields no set gives an error: a lookup that silently lost a step would report too few documents.
HRESULT StepDown(CKSEDMBase* wrapper, IKSObjectQuery* from, const GUID& linkClass, bool allContexts,
                 ComPtr<IKSObjectQuery>& to) {
  to.Reset();
  HRESULT hr = S_OK;
  if (allContexts) {
    ComPtr<IKSObjectQuery2> everyLevel;
    hr = from->QueryInterface(IID_IKSObjectQuery2, reinterpret_cast<void**>(&everyLevel));
    if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, from);
    hr = everyLevel->Navigate1AllContexts(linkClass, 0, &to);
  } else {
    hr = from->Navigate1(linkClass, 0, &to);
  }
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, from);
  return to ? S_OK : KsRaiseOn(wrapper, E_UNEXPECTED);
}

HRESULT Combine(CKSEDMBase* wrapper, IKSObjectQuery* left, IKSObjectQuery* right, bool unite,
                ComPtr<IKSObjectQuery>& combined) {
  combined.Reset();
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = right->QueryInterface(IID_IKSInternalObjectQuery, reinterpret_cast<void**>(&other));
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, right);
  hr = unite ? left->Union(other.Get(), &combined) : left->Subtract(other.Get(), &combined);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, left);
  return combined ? S_OK : KsRaiseOn(wrapper, E_UNEXPECTED);
}

HRESULT CountOf(CKSEDMBase* wrapper, IKSObjectQuery* query, LONG& count) {
  const HRESULT hr = query->get_Count(&count);
  return FAILED(hr) ? KsTakeOverOn(wrapper, hr, query) : hr;
}

// The folder and every folder below it over folderLink. The object layer's closure step is bound to the context
// path, so the sub-tree is walked one level at a time (the same step in both context modes) until a level brings
// no folder not seen before; a cycle of folder links therefore ends the walk instead of looping.
HRESULT WholeSubtree(CKSEDMBase* wrapper, IKSObjectQuery* start, const GUID& folderLink, bool allContexts,
                     ComPtr<IKSObjectQuery>& tree) {
  tree = start;
  ComPtr<IKSObjectQuery> level = start;
  for (;;) {
    ComPtr<IKSObjectQuery> below, fresh, grown;
    HRESULT hr = StepDown(wrapper, level.Get(), folderLink, allContexts, below);
    if (FAILED(hr)) return hr;
    hr = Combine(wrapper, below.Get(), tree.Get(), false, fresh);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    hr = CountOf(wrapper, fresh.Get(), count);
    if (FAILED(hr)) return hr;
    if (count == 0) return S_OK;
    hr = Combine(wrapper, tree.Get(), fresh.Get(), true, grown);
    if (FAILED(hr)) return hr;
    tree = grown;
    level = fresh;
  }
}

}  // namespace

HRESULT KsLookupInContainer(CKSEDMBase* wrapper, IKSObject* folder, bool recursive, bool allContexts,
                            const GUID* folderLink, const GUID* documentLink, const GUID* hybridPartLink,
                            IKSObjectQuery** result) {
  if (!result) return KsRaiseOn(wrapper, E_POINTER);
  *result = nullptr;
  if (!folder || !folderLink || !documentLink) return KsRaiseOn(wrapper, E_INVALIDARG);
  ComPtr<IKSObjectQuery> folders;
  HRESULT hr = folder->GetParentsQuery(&folders);
  if (FAILED(hr)) return KsTakeOverOn(wrapper, hr, folder);
  if (!folders) return KsRaiseOn(wrapper, E_UNEXPECTED);
  if (recursive) {
    ComPtr<IKSObjectQuery> tree;
    hr = WholeSubtree(wrapper, folders.Get(), *folderLink, allContexts, tree);
    if (FAILED(hr)) return hr;
    folders = tree;
  }
  ComPtr<IKSObjectQuery> documents;
  hr = StepDown(wrapper, folders.Get(), *documentLink, allContexts, documents);
  if (FAILED(hr)) return hr;
  if (hybridPartLink) {
    ComPtr<IKSObjectQuery> parts, both;
    hr = StepDown(wrapper, documents.Get(), *hybridPartLink, allContexts, parts);
    if (FAILED(hr)) return hr;
    hr = Combine(wrapper, documents.Get(), parts.Get(), true, both);
    if (FAILED(hr)) return hr;
    documents = both;
  }
  *result = documents.Detach();
  return S_OK;
}

}  // namespace edm
