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
// The revision table has a row per revision, without columns or with the vault environment's standard revision
// columns or the caller's; each row's values are its own revision's.
//
// Revisions: a working copy begins in a user context (or a new revision directly in a work area) with the object
// layer's new revision, is numbered by the document type and stamped; it ends by submit (the object layer commits
// it one context up) or revoke, optionally followed by the next working copy. The document's fixed workflow part
// (SetDocumentWorkflow) records the steps in its status and log. Every change that fails after it began to write
// marks the section's transaction for rollback. Reverting to an earlier revision begins a fresh working copy and
// gives it the earlier revision's content; taking one over in place gives the present version that content
// (CKSVersionableRevert.cpp).
//
// Threads: the document's apartment only.
#pragma once

#include "edm/KsEdmCodes.h"
#include "KsRevisionNumbers.h"
#include "workflow/CKSWorkflowPart.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsVersionable.h>

#include <string>
#include <string_view>

struct IKSObject;

namespace edm {

class CKSDocument;
class CKSDocumentWorkFlow;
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
  // The document's fixed workflow part (not counted: the document owns both), which records revision steps.
  void SetDocumentWorkflow(CKSDocumentWorkFlow* workflow) { workflow_ = workflow; }
  // The document the part belongs to (not counted: it owns the part), whose pending derived-from or replacement
  // reference a submit turns into its predecessor's. A part that another owner built has no references to settle.
  void SetDocument(CKSDocument* document) { document_ = document; }

  // Beginning a revision. CheckCanCreateWorkingCopy: *allowed whether one may begin; with raise every refusal is
  // raised instead; *userContext whether the section works in a user context. BeginRevision checks, begins and
  // stamps (no workflow log); revisionId (may be null) receives the new revision's ID text.
  HRESULT CheckCanCreateWorkingCopy(bool* allowed, bool raise, bool* userContext, bool workflowStart);
  HRESULT BeginRevision(BSTR* revisionId, bool workflowStart, bool forcedNumbering, bool* userContext = nullptr);
  // The object layer's new revision with its number; no checks.
  HRESULT CreateRevisionStep(bool userContext, BSTR* revisionId, bool workflowStart, bool forcedNumbering);
  HRESULT CheckWorkAreaActive();

  // Ending a revision. revoke and reassign of EndRevisionOutsideWorkflow count on their low 16 bits.
  HRESULT EndRevisionOutsideWorkflow(LONG revoke, LONG reassign, bool workflowDriven, BSTR comment,
                                     bool forcedNumbering);
  HRESULT EndRevision(bool revoke, bool reassign, bool workflowDriven, bool skipPrivileges, bool forcedNumbering);
  // The step a work-area transition runs per document: context is the section's work-area context;
  // submitReleaseContext (may be null) is the shared work-area path, made and handed back when empty.
  HRESULT EndRevisionStep(bool userContext, IKSContext* context, bool revoke, bool reassign, bool directCommit,
                          BSTR* submitReleaseContext, bool workflowDriven, bool skipNumbering, bool forcedNumbering);
  // Whether the object was stored in the context above the section's before this revision (false at the root and
  // for an object that is new in its context).
  HRESULT HasOlderVersions(bool* older);
  HRESULT CheckEndRevisionPrivileges(bool revoke, bool alsoCreate, bool workflowDriven, bool skip);
  // Whether the section's user context is the caller's own (the shared one: when its workflow names the caller).
  HRESULT IsOwnWorkingCopyContext(bool* own);
  HRESULT StampSubmitRelease(bool userContext);

  // Numbering by the document type (a persistent object; null: none). With out the number is returned instead of
  // stored. Every failure of IncreaseVersionNr is KSEDM_E_CANNOTINCREASEVERSIONNUMBER behind its reason.
  HRESULT IncreaseVersionNr(IUnknown* type, bool userContext, bool skipIncrease, bool atSubmit, BSTR* out);
  HRESULT InitializeVersionNrValue(bool userContext, bool atSubmit, IUnknown* type, BSTR* out);

  // The first version state of a new document, numbered from its own document type (none when its class has no
  // document type). numberingMode: 1 the type's initial number, 2 an increase, other values leave the number.
  HRESULT InitializeNewDocument(LONG initialState, LONG numberingMode);
  // The same with the document type given (any face of its persistent object or model object; may be null): the
  // work area must be active, the number is set, the document becomes the caller's working copy (in a user
  // context; elsewhere a new revision of the section's work area), and with initial state 1024 it is released at
  // once. Nothing is written when a step that comes later cannot be carried out.
  // found: the section's work area when the caller has found it already (null: looked up here).
  HRESULT InitializeNewVersioning(IUnknown* documentType, LONG initialState, LONG numberingMode,
                                  const KsSectionWorkArea* found = nullptr);
  // Stamps a new working copy (or revision): the work-area name and path, the context path and, with
  // userContext, the holder. log asks for an entry in the document's workflow log with state.
  // area: the section's work area when the caller has found it already (null: looked up here).
  HRESULT StampWorkingCopyCreated(bool userContext, bool log, BSTR comment, LONG state,
                                  const KsSectionWorkArea* area = nullptr);
  // Writes the work-area name and path of the section's work area (with oneLevelUp: of its parent); found is
  // that work area when the caller has it already (null: looked up here).
  HRESULT UpdateWorkAreaProperties(bool oneLevelUp, const KsSectionWorkArea* found = nullptr);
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

  // The fixed workflow's statuses the revision operations test.
  static constexpr LONG kStatusReleased = 1;
  static constexpr LONG kStatusWorkingCopy = 512;
  static constexpr LONG kStatusUnchanged = 1024;
  static constexpr LONG kStatusConfigurable = 0x1000;

  // State of the document, its workflow and its section (CKSVersionableState.cpp).
  HRESULT ReadWorkflowValue(const OLECHAR* name, VARIANT* value);
  HRESULT ReadWorkflowStatus(LONG* status);
  HRESULT ReadWorkflowText(const OLECHAR* name, BSTR* text);
  HRESULT IsInConfigurableWorkflow(bool* configurable);
  // The display name, "?" when it cannot be read.
  HRESULT DocumentDisplayName(BSTR* name);
  HRESULT HolderDisplayName(BSTR* holder);
  // code raised with the display name (and second) as inserts.
  HRESULT RaiseNamed(HRESULT code, const OLECHAR* second = nullptr);
  HRESULT OtherWorkListRights(LONG* rights);
  HRESULT HasWorkflowStartMark(bool* marked);
  HRESULT SetWorkflowStartMark();
  HRESULT IsWorkIsolationMode(bool* isolated);
  // Reverting (CKSVersionableRevert.cpp): the persistent object of an earlier revision of this very document
  // (KSOM_E_DIFFERENTOBJECTVERSIONS for another object's, KSOM_E_CANNOTRESTOREACTIVEVER for the present one), the
  // document renamed to that revision's name, the refusal of a document in a fixed workflow, and the revision's
  // content streamed over the document's own.
  HRESULT EarlierRevisionOf(IDispatch* revision, IKSObject** earlier);
  HRESULT TakeRevisionName(IKSObject* earlier);
  HRESULT CheckNotInWorkflow();
  HRESULT TakeOverContent(IKSObject* earlier);
  // A section in the context above the section's, joining its transaction (null at the root).
  HRESULT ParentContextSection(IKSSection** section);
  HRESULT IsFiledIn(IKSSection* section, REFGUID id, bool* filed);
  // KSEDM_E_CANNOTENDDRAFT with the number of referenced documents the parent context lacks.
  HRESULT CheckReferencesInParentContext();
  HRESULT EndRevisionKept(bool revoke);
  HRESULT PersistentFace(IUnknown* any, IKSObject** object);
  HRESULT WorkAreaPrivilege(const KsSectionWorkArea& area, const OLECHAR* key, BSTR* privilege);
  // Ending (CKSVersionableEnding.cpp).
  HRESULT CheckEndState(bool userContext, IKSContext* context);
  HRESULT StampSubmit(bool userContext, IKSContext* context, BSTR* submitReleaseContext);
  HRESULT NumberAtSubmit(bool userContext, bool older, bool workflowDriven, bool forcedNumbering);
  // Numbering (CKSVersionableNumbering.cpp).
  HRESULT ReadTypeValue(IUnknown* type, const OLECHAR* name, VARIANT* value);
  HRESULT ReadTypeLong(IUnknown* type, const OLECHAR* name, LONG* value);
  HRESULT ReadTypeText(IUnknown* type, const OLECHAR* name, std::u16string* value);
  HRESULT ReadTypeScript(IUnknown* type, BSTR* code);
  HRESULT LoadNumberingSettings(IUnknown* type, KsNumberingSettings* settings);
  HRESULT StoreNumber(const std::u16string& number, BSTR* out);
  HRESULT ReadCurrentNumber(VARIANT* value);
  HRESULT ProjectDepth(bool* projectMode, LONG* depth);
  HRESULT GetNumberingLevel(bool userContext, bool atSubmit, const KsNumberingSettings& settings,
                            KsNumberingLevel* level);
  HRESULT BuildInitialNumber(bool userContext, bool atSubmit, const KsNumberingSettings& settings,
                             std::u16string* number);
  HRESULT AppendMissingLevels(const KsNumberingSettings& settings, LONG depth, const std::u16string& separator,
                              std::u16string* number, LONG missing, bool store);
  HRESULT IncreaseStructuredVersionNr(const KsStructuredIncrease& step, const VARIANT& current, BSTR* out);
  HRESULT ApplyNumbering(IUnknown* type, bool userContext, bool skipIncrease, bool atSubmit, BSTR* out);

  CKSDocumentWorkFlow* workflow_ = nullptr;
  CKSDocument* document_ = nullptr;
  LONG versioningFlag_;
  ComPtr<IUnknown> documentType_;
  bool documentTypeRead_ = false;
};

}  // namespace edm
