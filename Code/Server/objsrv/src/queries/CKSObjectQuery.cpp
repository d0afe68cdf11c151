#include "CKSObjectQuery.h"

#include "KsErrorTable.h"

#include <new>

CKSObjectQuery::CKSObjectQuery(IUnknown* parent, IKSInternalSection* section, IKSEngineQuery* engineQuery,
                               ULONG contextCount, const GUID* contextIds, bool narrow)
    : CKSObjectCounter(parent), section_(section), engine_(engineQuery), narrow_(narrow) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSInternalObjectQuery);
  InitTypeInfo(IID_DKSObjectQuery, static_cast<DKSObjectQuery*>(this));
  if (contextCount && contextIds) contexts_.assign(contextIds, contextIds + contextCount);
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
