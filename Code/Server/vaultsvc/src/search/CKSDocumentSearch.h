// CKSDocumentSearch: turns a search query (its settings gathered in a KsSearchDefinition) into an object-layer
// query of documents in the repository's section, for the repository that executes searches.
//
// One search, in this order:
//   1. a global search query needs "PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE" on its own object, checked before any
//      query is built (KSEDM_E_NOPRIVILEGETOEXECUTEGSQ with the privilege name);
//   2. the search area: the whole vault (0), or the documents of the folder the area path names and of every
//      folder below it (1) or of that folder alone (2), with their hybrid parts when the query includes them. A
//      path that names no folder (nothing, or a document) makes the whole search empty, without error;
//   3. the base: the documents of the query's document types, or every document; outside the work-package context
//      only when the query shows out-of-scope documents, works across all contexts, or the repository works in no
//      work-package context (KsDocumentContext.h);
//   4. the property filters (CKSFilterQueryBuilder; in a user's own context, documents changed since the content
//      index last ran count as found by its content terms), the name pattern, the "changed since" date;
//   5. the caller's scope (an object query) intersected in.
// Every member fails with KSEDM_E_NOREPOSITORYOPENED while the repository holds no section.
//
// Threads: the repository's apartment. Keeps no state between searches but its settings.
#pragma once

#include "CKSFilterQueryBuilder.h"
#include "search/KsDocumentContext.h"
#include "KsSearchDefinition.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectQuery.h>

namespace edm {

class CKSEDMBase;

class CKSDocumentSearch {
 public:
  // repository (a model object that answers IKSDocumentRepository for its paths) must outlive the search; its
  // section, error object and paths are used.
  explicit CKSDocumentSearch(CKSEDMBase& repository) : repository_(repository) {}

  // Not owned; see the headers of each. Null: no work-package context, no content search, the section's own
  // context texts (CKSSectionContextTexts.h).
  void SetDocumentContext(KsDocumentContext* context) { context_ = context; }
  void SetContentSearch(KsContentSearch* search) { contentSearch_ = search; }
  void SetContextTexts(KsContextTexts* texts) { contextTexts_ = texts; }

  // The documents query runs in the current context: privilege (step 1), BuildSearchQuery, and scope when given
  // (an IKSObjectQuery of the section; E_INVALIDARG for anything else). E_INVALIDARG raised for a null out pointer.
  HRESULT PrepareDocumentQuery(const KsSearchDefinition& query, IUnknown* scope, IKSObjectQuery** documents);
  // S_OK when the query may be executed by the section's user; KSEDM_E_NOPRIVILEGETOEXECUTEGSQ raised for a global
  // query without the privilege. Every search of a global query passes here, in one context or in all.
  HRESULT CheckExecutePrivilege(const KsSearchDefinition& query);
  // Steps 1-4. allContexts: across all contexts. The privilege is checked here too, so that a search across all
  // contexts of a global query needs the same privilege as one in the current context.
  HRESULT BuildSearchQuery(const KsSearchDefinition& query, bool allContexts, IKSObjectQuery** documents);
  // The documents of the folder at path (a vault path, "\" the root folder): its own, or with wholeSubtree those
  // of every folder below it too, with their hybrid parts when asked. KSOM_E_OBJECTNOTFOUND raised when the path
  // names no folder; the path lookup's failures passed on.
  HRESULT GetDocumentSearchArea(const OLECHAR* path, bool wholeSubtree, bool allContexts, bool hybridParts,
                                IKSObjectQuery** documents);
  // The object of the section that path (a vault path) names, when it is a folder. KSOM_E_OBJECTNOTFOUND raised
  // when the path names no folder; the path lookup's failures passed on.
  HRESULT OpenFolderAtPath(const OLECHAR* path, IKSObject** folder);
  // Whether object is a folder (its file-system folder switch is on).
  HRESULT IsFolder(IKSObject* object, bool* folder);

 private:
  HRESULT NeedSection();
  // Steps 2-4, the privilege checked by the caller.
  HRESULT BuildChecked(const KsSearchDefinition& query, bool allContexts, IKSObjectQuery** documents);
  // The property filters, the name pattern and the "changed since" date, narrowing result in place.
  HRESULT ApplyConditions(const KsSearchDefinition& query, bool allContexts, ComPtr<IKSObjectQuery>& result);
  // Whether the repository works in a user's own context (the work-package context says so).
  bool InUserMode();
  HRESULT BaseQuery(const KsSearchDefinition& query, bool allContexts, IKSObjectQuery** base);
  HRESULT AllDocuments(bool allContexts, IKSObjectQuery** documents);
  HRESULT DocumentTypes(const KsSearchDefinition& query, IKSObjectQuery* like, IKSObjectQuery** types);
  HRESULT DocumentsOfTypes(IKSObjectQuery* types, IKSObjectQuery* all, IKSObjectQuery** documents);
  HRESULT ApplyChangedSince(DATE since, IKSObjectQuery** query);
  HRESULT Narrow(IKSObjectQuery** query, IKSObjectQuery* by);

  CKSEDMBase& repository_;
  KsDocumentContext* context_ = nullptr;
  KsContentSearch* contentSearch_ = nullptr;
  KsContextTexts* contextTexts_ = nullptr;
};

}  // namespace edm
