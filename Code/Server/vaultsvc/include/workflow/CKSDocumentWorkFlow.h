// CKSDocumentWorkFlow: the fixed workflow of a document, a part of the document built over its versionable part.
// A state machine over twelve statuses (KsDocumentWorkFlowNames.h) with a to-do person who must take the next
// step, a manager who steers the workflow, the comment of the last step and an append-only log (the document's
// "LOG" stream). All of it lives in the document's persistent object ("KSDocumentWorkFlowPropertySet"); the part
// holds its references and two flags only. A document whose status carries kWfConfigurable runs a configurable
// workflow instead: this part then offers no action and refuses to change the to-do person or the manager.
//
// The document makes the part (Create), binds it to its own persistent object (IPersistKSObject) and deletes it
// with itself (Destroy); every reference to the part counts on the document, and interfaces the part does not
// answer are the document's.
//
// A step that fails after it began to write marks the section's transaction for rollback, so that no
// half-written workflow state is committed.
//
// Threads: the document's apartment only.
#pragma once

#include "CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsDocumentWorkflow.h>

namespace edm {

class CKSVersionable;

class CKSDocumentWorkFlow final : public CKSWorkflowPart<IKSDocumentWorkFlow4> {
 public:
  // The new, unbound part into *part, owned by owner and deleted with Destroy; versionable: the document's
  // versionable part (not counted, it lives as long as the document). E_OUTOFMEMORY raised on callerError.
  static HRESULT Create(CKSError& callerError, IUnknown* owner, IUnknown* module, CKSVersionable* versionable,
                        CKSDocumentWorkFlow** part);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IKSDocumentWorkFlow4
  HRESULT get_Status(LONG* status) override;
  HRESULT get_ToDoAction(BSTR* action) override;
  HRESULT get_ToDoPerson(BSTR* person) override;
  HRESULT put_ToDoPerson(BSTR person) override;
  HRESULT get_Manager(BSTR* person) override;
  HRESULT put_Manager(BSTR person) override;
  HRESULT get_Comment(BSTR* comment) override;
  HRESULT get_Log(BSTR* log) override;
  HRESULT get_AllowedActions(LONG* actions) override;
  HRESULT GetCandidateUsers(LONG action, VARIANT* users) override;
  HRESULT DoAction(LONG action, BSTR comment, BSTR person) override;
  HRESULT RevokeWorkflow() override;
  HRESULT get_StatusText(BSTR* text) override;
  HRESULT InitializeState(LONG status, BSTR person, BSTR manager) override;
  HRESULT Reserved21() override;
  HRESULT AppendToLog(BSTR text) override;
  HRESULT AddLogEntry(BSTR text) override;
  HRESULT put_Comment(BSTR comment) override;
  HRESULT SetComment(BSTR comment, VARIANT_BOOL stamp) override;
  HRESULT get_CanChangeToDoPerson(VARIANT_BOOL* allowed) override;
  HRESULT Forward(BSTR person, BSTR comment) override;
  HRESULT ClearLog() override;
  HRESULT ReleaseDocument(BSTR comment) override;
  HRESULT GetToDoPersonChoices(LONG action, VARIANT_BOOL allUsers, VARIANT_BOOL allOfDatabase,
                               VARIANT* users) override;

  // ---- Used by the document and its versionable part
  // A new or copied document's first status: 16 or 512 (the current user becomes to-do person and manager) or
  // 1024; others E_NOTIMPL. DoSelfAction empties the log first, DoSelfActionUnchecked keeps it.
  HRESULT DoSelfAction(LONG status, BSTR comment);
  HRESULT DoSelfActionUnchecked(LONG status, BSTR comment);
  // Moves the document to status (kWfRevoke: back to Released, workflow persons cleared) and writes everything
  // that belongs to it, with its log entry; revision: the revision for the log (null: read when needed);
  // noForward: a repeat of the same status is no forward.
  HRESULT SetWorkflowStatus(LONG status, BSTR comment, BSTR toDoPerson, BSTR manager, BSTR revision, bool noForward);
  // The actions the current user may take now into *mask; raise: a missing right fails the call instead of only
  // removing actions.
  HRESULT ComputeAllowedActions(LONG* mask, bool raise);
  HRESULT ExecuteAction(LONG action, BSTR comment, BSTR person);
  HRESULT ChangeToDoPerson(BSTR person);
  HRESULT ChangeManager(BSTR person, bool checkPrivilege, bool log);
  // Appends the log entry of a step: the time stamp, the revision when given, the message of format filled with
  // the acting user, the to-do person (three "%s") and the comment.
  HRESULT WriteLogEntry(const char16_t* format, BSTR toDoPerson, BSTR comment, BSTR revision);
  // Replaces the whole log (null: empty).
  HRESULT WriteLog(const OLECHAR* text);
  // Appends line to the log (after a CR LF when the log holds text), reading and rewriting it through the one
  // stream opened for writing.
  HRESULT AppendLogLine(const char16_t* line, size_t length);

 private:
  CKSDocumentWorkFlow(IUnknown* owner, IUnknown* module, CKSVersionable* versionable);
  ~CKSDocumentWorkFlow() override = default;

  HRESULT CheckOut(const void* out);
  HRESULT ReadText(UINT nameId, BSTR* value);
  HRESULT WriteText(UINT nameId, const OLECHAR* value);
  HRESULT UserName(BSTR* user);
  HRESULT DocumentName(BSTR* name);
  HRESULT InWorkingCopyContext(bool* inWC);
  HRESULT ReadDocumentTypeLong(const OLECHAR* name, LONG* value);
  HRESULT RevisionText(BSTR* revision);
  HRESULT RightGranted(const OLECHAR* privilege, bool raise, bool* granted);
  HRESULT Blocked(bool* blocked);
  HRESULT CandidateActions(LONG status, LONG flags, bool inWC, LONG* mask);
  HRESULT FinalRights(LONG status, bool raise, LONG* mask);
  HRESULT CheckRepeat(LONG action, BSTR person, bool* skipMask);
  HRESULT CheckPersonChoice(LONG action, BSTR person);
  // The versionable part's revision step of an action that changes the status (none for most actions).
  HRESULT RevisionStep(LONG action, LONG status);
  HRESULT SelfAction(LONG status, BSTR comment, bool clearLog);
  HRESULT LogStream(LONG mode, IStream** stream);
  HRESULT CheckLogWritable();
  HRESULT Abandon(HRESULT hr);

  CKSVersionable* versionable_;
  bool inWorkingCopy_ = false;
  bool pendingToDoCheck_ = false;
};

}  // namespace edm
