// KsDocumentInterlockSites: the interlock sites of a document, or of a folder checking its own interlocks (its
// project workflow, or a check of one named interlock). A document's interlocks are looked up at the project around
// its folder (the folder itself when it is a project, else the nearest project above it, or the topmost one). A
// folder's own check names the folder itself by location 1, and by 0 and 2 the nearest and the topmost project above
// it, even when the folder is a project; where none lies above, no project is found there. Source objects are taken
// around the folder found, and the object's repository runs the interlock's query over them.
//
// The source objects are the scope folder itself (code 0), the projects right below it (code 1) or the documents
// of its project (code 2: those filed in the project folder or in a folder below it that belongs to no project
// further down). Any other stored code is refused with KSEDM_E_FUNCTIONNOTSUPPORTED, so no interlock passes on
// objects that were never selected. Failures are raised on the part's error object.
#pragma once

#include "KsInterlockSites.h"

struct IKSObjectQuery;

namespace edm {

class CKSEDMBase;

class KsDocumentInterlockSites final : public KsInterlockSites {
 public:
  // part: the document's workflow part, bound; document: any face of the document. Both outlive the sites.
  // ownFolder: document is a folder itself (its project workflow checks a transition, or it checks an interlock),
  // whose interlocks are looked up at the folder (location 1) and the projects above it (0 and 2) rather than
  // around its parent folder.
  KsDocumentInterlockSites(CKSEDMBase& part, IUnknown* document, bool ownFolder = false)
      : part_(part), document_(document), ownFolder_(ownFolder) {}

  HRESULT ResolveScope(LONG location, ComPtr<IUnknown>& scope) override;
  HRESULT FindInterlock(IUnknown* scope, const OLECHAR* name, ComPtr<IKSWorkflowInterlock>& interlock) override;
  HRESULT SourceObjects(IUnknown* scope, LONG code, ComPtr<IUnknown>& objects, LONG& count) override;
  HRESULT RestrictToTypes(IKSWorkflowInterlock* interlock, bool documentInterlock, ComPtr<IUnknown>& objects,
                          LONG& count) override;
  HRESULT ApplyQuery(IKSWorkflowInterlock* interlock, bool documentInterlock, IUnknown* before,
                     ComPtr<IUnknown>& after, LONG& count) override;
  HRESULT Subtract(IUnknown* before, IUnknown* after, ComPtr<IUnknown>& rest) override;

 private:
  // The folder of location for a folder's own check, and for a document.
  HRESULT FolderScope(LONG location, ComPtr<IUnknown>& scope);
  HRESULT DocumentScope(LONG location, ComPtr<IUnknown>& scope);
  // A query of the part's section holding the stored object of model (any face).
  HRESULT QueryOfModel(IUnknown* model, ComPtr<IKSObjectQuery>& query);
  HRESULT Count(IKSObjectQuery* query, LONG& count);
  // The project folders among folders (those whose "__WORKFLOW_PROJECT" holds a value).
  HRESULT ProjectFoldersAmong(IKSObjectQuery* folders, ComPtr<IKSObjectQuery>& projects);
  // The documents of the project whose folder project (a query of that one folder) is.
  HRESULT ProjectDocuments(IKSObjectQuery* project, ComPtr<IKSObjectQuery>& documents);

  CKSEDMBase& part_;
  IUnknown* document_;
  bool ownFolder_;
};

}  // namespace edm
