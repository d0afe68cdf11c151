// The repository's query methods: the search model's execution does the work in the repository's section; what
// is left here is the automation form. Candidate sets travel as the object query's automation face, and the
// narrowed set goes back the same way; a caller's set is replaced only when the evaluation succeeded.
#include "repository/CKSDocumentRepository.h"

#include "multictx/KsMultiContextMakers.h"
#include "search/CKSQueryExecution.h"
#include "contentindex/KsIndexContentSearch.h"
#include "search/KsRepositoryDocumentContext.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

namespace {

// An execution whose filters with content terms ask the data store's full-text index server. The index answers
// every ID that matches; the execution narrows them to the section's objects the user may read. Its searches
// keep to the work package the repository's section works in.
struct SearchingExecution {
  explicit SearchingExecution(CKSDocumentRepository& repository)
      : content(repository), context(repository), execution(repository) {
    execution.SetContentSearch(&content);
    execution.SetDocumentContext(&context);
  }
  edm::KsIndexContentSearch content;
  edm::KsRepositoryDocumentContext context;
  edm::CKSQueryExecution execution;
};

// The table view a query execution made, handed out as its automation face.
HRESULT HandOut(HRESULT hr, ComPtr<IKSTableViewROCollection>& view, IDispatch** result) {
  if (SUCCEEDED(hr) && result) *result = view.Detach();
  return hr;
}

// Runs narrow on the object query behind *query (an automation face of the caller's) and, when it succeeds, puts
// the narrowed set's automation face in its place. A null query pointer or a null set goes to narrow as such, for
// its own argument checks.
template <typename Narrow>
HRESULT NarrowCandidates(CKSError& error, IDispatch** query, Narrow&& narrow) {
  ComPtr<IKSObjectQuery> candidates;
  if (query && *query) {
    if (HRESULT hr = error.Ask(*query, IID_IKSObjectQuery, candidates.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  }
  IKSObjectQuery* working = candidates.Detach();  // narrow may release it and put another in its place
  HRESULT hr = narrow(query ? &working : nullptr);
  ComPtr<IKSObjectQuery> narrowed;
  narrowed.Attach(working);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> face;
  if (FAILED(hr = error.Ask(narrowed.Get(), IID_IDispatch, face.ReleaseAndGetAddressOf()))) return hr;
  (*query)->Release();
  *query = face.Detach();
  return S_OK;
}

}  // namespace

HRESULT CKSDocumentRepository::EvaluateFilterQuery(INT logicalOr, IDispatch* filters, IDispatch** query) {
  return EvaluateFilterQueryEx(0, logicalOr, filters, query);
}

HRESULT CKSDocumentRepository::EvaluateFilterQueryEx(INT folders, INT logicalOr, IDispatch* filters,
                                                     IDispatch** query) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  return NarrowCandidates(Error(), query, [&](IKSObjectQuery** candidates) {
    return execution.EvaluateFilterQueryEx(folders, logicalOr, filters, candidates);
  });
}

HRESULT CKSDocumentRepository::EvaluateWorkflowInterlockQuery(INT documents, IDispatch* interlock,
                                                              IDispatch** query) {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  return NarrowCandidates(Error(), query, [&](IKSObjectQuery** candidates) {
    return execution.EvaluateWorkflowInterlockQuery(documents, interlock, candidates);
  });
}

HRESULT CKSDocumentRepository::ExecuteQuery(IDispatch* query, IDispatch* columns, LONG sort, IDispatch* scope,
                                            IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteQuery(query, columns, sort, scope, result ? &view : nullptr), view, result);
}

// The search is built once in the repository's own section before the result is made: that checks the open
// vault, the present moment and the query's execute privilege, so that no result is handed out for a search the
// caller may not run.
HRESULT CKSDocumentRepository::ExecuteMultiContextQuery2(IDispatch* query, BSTR contextPath, LONG op, SHORT flags,
                                                         IDispatch* columns, LONG sort, IDispatch** result) {
  if (!result) return Error().Raise(E_INVALIDARG);
  *result = nullptr;
  if (!query) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    SearchingExecution searching(*this);
    ComPtr<IKSObjectQuery> documents;
    HRESULT hr = searching.execution.BuildMultiContextQuery(query, &documents);
    if (FAILED(hr)) return hr;
    ComPtr<IKSMultiContextQueryResult2> made;
    hr = edm::KsMakeSectionQueryResult(*this, query, contextPath, op, flags != 0, columns, sort, &made);
    return FAILED(hr) ? hr : Error().Ask(made.Get(), IID_IDispatch, result);
  });
}

HRESULT CKSDocumentRepository::ExecuteMultiContextQuery(IDispatch* query, IDispatch* columns, LONG sort,
                                                        IDispatch** result) {
  if (!result) return Error().Raise(E_INVALIDARG);
  *result = nullptr;
  if (!query) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    SearchingExecution searching(*this);
    ComPtr<IKSObjectQuery> documents;
    HRESULT hr = searching.execution.BuildMultiContextQuery(query, &documents);
    if (FAILED(hr)) return hr;
    ComPtr<IKSMultiContextQueryResult2> made;
    hr = edm::KsMakeRepositoryQueryResult(*this, query, columns, sort, &made);
    return FAILED(hr) ? hr : Error().Ask(made.Get(), IID_IDispatch, result);
  });
}

HRESULT CKSDocumentRepository::ExecuteFolderQuery(IDispatch* query, IDispatch* columns, LONG sort, IDispatch* scope,
                                                  IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteFolderQuery(query, columns, sort, scope, result ? &view : nullptr), view, result);
}

HRESULT CKSDocumentRepository::ExecuteQuery2(IDispatch* query, VARIANT columns, LONG flags, LONG sort,
                                             IDispatch* scope, IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteQuery2(query, columns, flags, sort, scope, result ? &view : nullptr), view,
                 result);
}

HRESULT CKSDocumentRepository::ExecuteFolderQuery2(IDispatch* query, VARIANT columns, LONG flags, LONG sort,
                                                   IDispatch* scope, IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteFolderQuery2(query, columns, flags, sort, scope, result ? &view : nullptr), view,
                 result);
}

HRESULT CKSDocumentRepository::ExecuteSimpleQuery(IDispatch* query, VARIANT columns, LONG sort, IDispatch* scope,
                                                  IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteSimpleQuery(query, columns, sort, scope, result ? &view : nullptr), view, result);
}

HRESULT CKSDocumentRepository::ExecuteSimpleFolderQuery(IDispatch* query, VARIANT columns, LONG sort,
                                                        IDispatch* scope, IDispatch** result) {
  SearchingExecution searching(*this);
  edm::CKSQueryExecution& execution = searching.execution;
  ComPtr<IKSTableViewROCollection> view;
  if (result) *result = nullptr;
  return HandOut(execution.ExecuteSimpleFolderQuery(query, columns, sort, scope, result ? &view : nullptr), view,
                 result);
}
