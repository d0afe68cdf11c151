// CKSVersionable: the versionable part of a document. It knows in which layer of the vault the document version
// lives (the main area, a work area, a user's working copy), whether the document is under revision and by whom,
// its revision number and name, and the stamps of the last submit or release. All of it is kept as properties of
// the document's persistent object ("KSVersionablePropertySet"); the part caches only the document type.
//
// The document builds the part while it builds its parts (Create, with the document as owner), binds it to its
// own section and persistent object (IPersistKSObject::InitializeObject) and deletes it with itself (Destroy).
// Every reference to the part counts on the document; the part holds none on it. The part answers the whole
// IKSVersionable chain with one table, and the IKSContextAwareObject chain; any other interface is the document's.
//
// Unbound, every operation fails with KSEDM_E_DOCUMENTNOTINITIALIZED; a missing out pointer gives E_INVALIDARG.
// The revision table has its rows but no columns: the standard columns and column lists come with the vault
// environment's collections. The operations that begin, end, move and revert revisions and number them come with
// the document's revision operations. Both answer E_NOTIMPL until then.
//
// Threads: the document's apartment only.
#pragma once

#include "KsEdmCodes.h"
#include "workflow/CKSWorkflowPart.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsVersionable.h>

#include <string_view>

namespace edm {

struct KsSectionWorkArea;

class CKSVersionable final : public CKSWorkflowPart<IKSVersionable9>, public IKSContextAwareObject2 {
 public:
  // owner: the document (not counted: the part lives inside it); module: the document's module; versioningFlag:
  // 1 for documents built by the document's own creation paths, 0 when the work-package layer wraps a document.
  CKSVersionable(IUnknown* owner, IUnknown* module, LONG versioningFlag);
  // The new, unbound part into *part (owned by owner, deleted with Destroy). E_OUTOFMEMORY raised on callerError
  // when it cannot be made; *part is null then.
  static HRESULT Create(CKSError& callerError, IUnknown* owner, IUnknown* module, LONG versioningFlag,
                        CKSVersionable** part);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return Owner()->AddRef(); }
  ULONG Release() override { return Owner()->Release(); }

  LONG VersioningFlag() const { return versioningFlag_; }

  // IKSVersionable9
  HRESULT get_VersionNr(BSTR* number) override;
  HRESULT get_VersionName(BSTR* name) override;
  HRESULT put_VersionName(BSTR name) override;
  HRESULT Revisions(IDispatch** view) override;
  HRESULT get_VersionDate(DATE* date) override;
  HRESULT get_ViewMoment(DATE* moment) override;
  HRESULT get_IsReverted(VARIANT_BOOL* reverted) override;
  HRESULT ObjectVersionInfo(VARIANT request, VARIANT* info) override;
  HRESULT get_ObjectIdText(BSTR* id) override;
  HRESULT get_IsUnderRevisionByMe(VARIANT_BOOL* mine) override;
  HRESULT get_IsUnderRevision(VARIANT_BOOL* underRevision) override;
  HRESULT get_UnderRevisionBy(BSTR* user) override;
  HRESULT get_IsInCurrentWorkArea(VARIANT_BOOL* inCurrent) override;
  HRESULT get_IsInSubContext(VARIANT_BOOL* inSubContext) override;
  HRESULT get_IsInWorkArea(VARIANT_BOOL* inWorkArea) override;
  HRESULT get_WorkAreaName(BSTR* name) override;
  HRESULT CreateWorkingCopy(BSTR* revisionId) override;
  HRESULT EndWorkingCopy(VARIANT_BOOL revoke, VARIANT_BOOL reassign) override;
  HRESULT get_CanCreateWorkingCopy(VARIANT_BOOL* allowed) override;
  HRESULT ContextVersions(IUnknown** versions) override;
  HRESULT get_ContextPath(BSTR* path) override;
  HRESULT get_WorkArea(IDispatch** workArea) override;
  HRESULT get_SubmitReleaseContext(BSTR* path) override;
  HRESULT get_SubmitReleasePerson(BSTR* user) override;
  HRESULT get_SubmitReleaseDateTime(DATE* date) override;
  HRESULT get_SubmitPerson(BSTR* user) override;
  HRESULT get_SubmitDateTime(DATE* date) override;
  HRESULT get_WorkAreaPath(BSTR* path) override;
  HRESULT put_VersionNr(BSTR number) override;
  HRESULT RevertToRevision(IDispatch* revision) override;
  HRESULT get_SubmittedFromToDoListOf(BSTR* user) override;
  HRESULT get_WorkingCopyCreatedBy(BSTR* user) override;
  HRESULT CurrentContextPath(BSTR* path) override;
  HRESULT get_NextVersionNr(BSTR* number) override;
  HRESULT Reserved35() override;
  HRESULT CreateWorkingCopyWithComment(BSTR comment, BSTR* revisionId) override;
  HRESULT Reserved37() override;
  HRESULT EndWorkingCopyEx(LONG flags, BSTR comment) override;
  HRESULT MoveWorkingCopy(IUnknown* target, VARIANT option) override;
  HRESULT RevisionsWithDefaultColumns(IDispatch** view) override;
  HRESULT CreateWorkingCopyEx(BSTR comment, VARIANT_BOOL forceNumbering, BSTR* revisionId) override;
  HRESULT InitializeVersionNr() override;
  HRESULT ReplaceWithRevision(IDispatch* revision) override;
  HRESULT RevisionsWithColumns(VARIANT columns, LONG options, IDispatch** view) override;

  // IKSContextAwareObject2
  HRESULT ContextChanged() override;
  HRESULT GetRevisionContext(IDispatch* context, IDispatch** revisionContext) override;
  HRESULT WorkingCopyCreated(LONG userContext, LONG log, BSTR comment) override;

  // ---- Operations of the document and its other parts
  // The first version state of a new document, numbered from its own document type (none when its class has no
  // document type). numberingMode: 1 the type's initial number, 2 an increase, other values leave the number.
  HRESULT InitializeNewDocument(LONG initialState, LONG numberingMode);
  // The same with the document type given (any face of its persistent object or model object; may be null): the
  // work area must be active, the number is set, the document becomes the caller's working copy (in a user
  // context; elsewhere a new revision of the section's work area), and with initial state 1024 it is released at
  // once. Nothing is written when a step that comes later cannot be carried out.
  HRESULT InitializeNewVersioning(IUnknown* documentType, LONG initialState, LONG numberingMode);
  // Stamps a new working copy (or revision): the work-area name and path, the context path and, with
  // userContext, the holder. log asks for an entry in the document's workflow log with state.
  HRESULT StampWorkingCopyCreated(bool userContext, bool log, BSTR comment, LONG state);
  // Writes the work-area name and path of the section's work area (with oneLevelUp: of its parent).
  HRESULT UpdateWorkAreaProperties(bool oneLevelUp);
  // Writes the holder of the working copy; null clears it.
  HRESULT SetUnderRevisionBy(const OLECHAR* user);
  // The ID of the context the document lives in (the work area, not the user context of its working copy).
  HRESULT GetDocumentContextId(GUID* id);
  // The persistent object of the document type of the bound document (counted; null when its class has none).
  // Kept for the life of the part.
  HRESULT GetDocumentType(IUnknown** documentType);
  // The persistent object of the document type of object (any face of a document's persistent object), without
  // the cache.
  HRESULT GetObjectDocumentType(IUnknown* object, IUnknown** documentType);

 protected:
  ~CKSVersionable() override = default;

 private:
  // E_INVALIDARG for a null out pointer, else the unbound failure or S_OK.
  HRESULT CheckCall(const void* out);
  // The answer of an operation of the document's revision operations that this server does not have yet.
  HRESULT NotYetAvailable();
  HRESULT ReadString(UINT nameId, BSTR* value);
  HRESULT ReadDate(UINT nameId, DATE* value);
  HRESULT ReadRaw(UINT nameId, VARIANT* value);
  HRESULT WriteNull(UINT nameId);
  // The section's user name.
  HRESULT UserName(BSTR* user);
  HRESULT FindWorkArea(KsSectionWorkArea* area);
  // The revision separator of the document type ("" without a type).
  HRESULT RevisionSeparator(BSTR* separator);
  // Whether the caller is a to-do person of the document's configurable workflow.
  HRESULT IsToDoPersonOfWorkflow(bool* todo);
  HRESULT OpenContextById(REFGUID id, IKSContext** context);
  // The caller may see the revisions: a new, empty view of rows added by ID into *collection.
  HRESULT BeginRevisionTable(IUnknown** collection);
  // The rows of the document's revisions, added to collection.
  HRESULT AddRevisionRows(IUnknown* collection);
  // Marks the section's transaction for rollback and returns hr.
  HRESULT Abandon(HRESULT hr);
  HRESULT NumberSystemOf(IUnknown* documentType, LONG* system);

  LONG versioningFlag_;
  ComPtr<IUnknown> documentType_;
  bool documentTypeRead_ = false;
};

}  // namespace edm
