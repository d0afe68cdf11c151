// CKSQueryExecution: the repository's query entry points: evaluating stored property filters and workflow
// interlocks on a set of candidates, and executing document and folder search queries into read-only table views.
// The repository's methods of the same names call these with their arguments unchanged.
//
// Every query runs as set operations on the engine's indexed paths in the repository's section (CKSDocumentSearch,
// CKSFolderQueryBuilder); the rows a table view shows are filtered by the section user's rights (the engine's read
// filter and, where the vault uses it, the role-based visibility filter the view switches on). A shared search
// query is executed only with its execute privilege.
//
// Every member fails with KSEDM_E_NOREPOSITORYOPENED while the repository holds no section; failures are raised on
// the repository's error object. Threads: the repository's apartment.
#pragma once

#include "KsContentSearch.h"
#include "KsContextPlaceholders.h"
#include "KsDocumentContext.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

#include <vector>

namespace edm {

class CKSEDMBase;

class CKSQueryExecution {
 public:
  // repository must outlive the execution.
  explicit CKSQueryExecution(CKSEDMBase& repository) : repository_(repository) {}
  // Not owned; as CKSDocumentSearch takes them.
  void SetDocumentContext(KsDocumentContext* context) { context_ = context; }
  void SetContentSearch(KsContentSearch* search) { contentSearch_ = search; }
  void SetContextTexts(KsContextTexts* texts) { contextTexts_ = texts; }

  // ---- Evaluation of stored filters
  // Narrows *query (in/out) to the objects meeting the property filters that filters (an object query of stored
  // property-filter objects) holds, combined with OR when logicalOr is not 0, as a document filter's filters are
  // applied. No filters: S_OK and *query unchanged. E_INVALIDARG raised for a null filters query or *query,
  // E_POINTER for a null query pointer. When building fails *query is released and left null.
  HRESULT EvaluateFilterQuery(int logicalOr, IUnknown* filters, IKSObjectQuery** query);
  // The same; with folders not 0 the filters are applied as folder conditions (CKSFolderQueryBuilder), and then
  // *query is left as it was on failure.
  HRESULT EvaluateFilterQueryEx(int folders, int logicalOr, IUnknown* filters, IKSObjectQuery** query);
  // Narrows *query by a workflow interlock: a document interlock (document not 0) as a document search query
  // within *query, a project interlock by its property filters as folder conditions. E_INVALIDARG raised for a
  // null interlock or *query, E_POINTER for a null query pointer; an interlock that does not answer the needed
  // interface fails with that answer.
  HRESULT EvaluateWorkflowInterlockQuery(int document, IUnknown* interlock, IKSObjectQuery** query);

  // ---- Execution into table views
  // The documents query (any implementation of IKSSearchQuery) finds within scope (an object query, or null),
  // one row each, columns from columns (a property-definition collection, or null), ordered by sort as the
  // object layer's Fill takes it. E_INVALIDARG raised for a null query.
  HRESULT ExecuteQuery(IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                       IKSTableViewROCollection** result);
  // The folders query (IKSFolderSearchQuery) finds within scope (an object query, a folder search query, or
  // null). E_POINTER raised for a null query.
  HRESULT ExecuteFolderQuery(IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                             IKSTableViewROCollection** result);
  // columns a missing argument or null (as ExecuteQuery without columns, sort), an object (as ExecuteQuery with
  // it, sort), or an array of column names ("<set>.<property>"; flags passed to the column list). E_INVALIDARG
  // raised for another kind of VARIANT.
  HRESULT ExecuteQuery2(IUnknown* query, const VARIANT& columns, LONG flags, LONG sort, IUnknown* scope,
                        IKSTableViewROCollection** result);
  HRESULT ExecuteFolderQuery2(IUnknown* query, const VARIANT& columns, LONG flags, LONG sort, IUnknown* scope,
                              IKSTableViewROCollection** result);
  // columns a one-dimensional array of column names (at least one, all texts); sort -1 for the query's order, or
  // a column index with bit 30 set for descending. E_INVALIDARG raised for a missing query or columns, a column
  // that is no text, or a sort column out of range.
  HRESULT ExecuteSimpleQuery(IUnknown* query, const VARIANT& columns, LONG sort, IUnknown* scope,
                             IKSTableViewROCollection** result);
  HRESULT ExecuteSimpleFolderQuery(IUnknown* query, const VARIANT& columns, LONG sort, IUnknown* scope,
                                   IKSTableViewROCollection** result);

  // The documents query finds in every context, for a multi-context result: a shared query's execute privilege
  // is checked as for any execution. E_INVALIDARG raised for a null query; E_NOTIMPL raised on a section that
  // shows a past moment.
  HRESULT BuildMultiContextQuery(IUnknown* query, IKSObjectQuery** documents);
  // The query of documents a search query finds (its privilege checked), within scope. For the repository's
  // own listings.
  HRESULT BuildDocumentQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** documents);
  HRESULT BuildFolderQuery(IUnknown* query, IUnknown* scope, IKSObjectQuery** folders);

 private:
  HRESULT NeedSection();
  HRESULT Build(bool folders, IUnknown* query, IUnknown* scope, IKSObjectQuery** found);
  HRESULT Execute(bool folders, IUnknown* query, IUnknown* columns, LONG sort, IUnknown* scope,
                  IKSTableViewROCollection** result);
  HRESULT Execute2(bool folders, IUnknown* query, const VARIANT& columns, LONG flags, LONG sort, IUnknown* scope,
                   IKSTableViewROCollection** result);
  HRESULT RunSimpleQuery(bool folders, IUnknown* query, const VARIANT& columns, LONG sort, IUnknown* scope,
                         IKSTableViewROCollection** result);
  // A new table view of the section, its role-based visibility filter switched on, filled with found.
  HRESULT Fill(IKSObjectQuery* found, IUnknown* columns, LONG sort, IKSTableViewROCollection** result);
  HRESULT OpenFilters(IUnknown* filters, std::vector<ComPtr<IKSPropertyFilter>>* opened);

  CKSEDMBase& repository_;
  KsDocumentContext* context_ = nullptr;
  KsContentSearch* contentSearch_ = nullptr;
  KsContextTexts* contextTexts_ = nullptr;
};

}  // namespace edm
