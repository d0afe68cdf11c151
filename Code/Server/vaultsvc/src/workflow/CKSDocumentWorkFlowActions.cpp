// The fixed workflow's state machine: which actions the current user may take, executing one, and moving the
// document to a status with everything that belongs to it.
#include "workflow/CKSDocumentWorkFlow.h"

#include "versionable/CKSVersionable.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmTexts.h"
#include "edm/KsWorkflowStatusText.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>

#include <string_view>

namespace edm {

namespace {

constexpr UINT kIdsStateInitialized = 6218;  // "State initialized"

bool IsEmpty(BSTR text) { return !text || !*text; }

bool SameUser(const OLECHAR* a, const OLECHAR* b) {
  return CvICompare(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u"")) == 0;
}

// Whether the accounts of a listing (every element of a one-dimensional one, the first column of a two-dimensional
// one, as the user database's listing pairs each account with its shown name) hold person, ignoring case.
bool ListsAccount(SAFEARRAY* listing, BSTR person) {
  const UINT dimensions = SafeArrayGetDim(listing);
  if (dimensions != 1 && dimensions != 2) return false;
  LONG first = 0, last = -1;
  if (FAILED(SafeArrayGetLBound(listing, dimensions, &first)) ||
      FAILED(SafeArrayGetUBound(listing, dimensions, &last))) {
    return false;
  }
  LONG column = 0;
  if (dimensions == 2 && FAILED(SafeArrayGetLBound(listing, 1, &column))) return false;
  for (LONG row = first; row <= last; ++row) {
    LONG at[2] = {column, row};
    VariantValue account;
    if (FAILED(SafeArrayGetElement(listing, dimensions == 2 ? at : &row, account.Ptr()))) continue;
    if (account.Type() == VT_BSTR && SameUser(account.Get().bstrVal, person)) return true;
  }
  return false;
}

bool IsWorkflowStart(LONG action, LONG status) {
  return (action == kWfInitiated || action == kWfAssigned || action == kWfUnderChange) &&
         (status == kWfReleased || status == kWfUnchanged);
}

// The action that starts a workflow by the control flags.
LONG StartAction(LONG flags) {
  if (flags & kWfFlagStartInitiate) return kWfInitiated;
  if (flags & kWfFlagStartAssign) return kWfAssigned;
  return kWfUnderChange;
}

// The to-do action written on entering a status (null: cleared).
const OLECHAR* ToDoActionOf(LONG status) {
  switch (status) {
    case kWfInitiated: return u"Assign";
    case kWfRefused: return u"Check refused";
    case kWfAssigned: return u"Start Change";
    case kWfUnderChange: return u"Change";
    case kWfSubmitted: return u"Assign Review";
    case kWfInReview: return u"Review";
    case kWfRejected: return u"Check rejected";
    case kWfApproved: return u"Release";
    case kWfQuickChange: return u"Change";
    default: return u"None";
  }
}

}  // namespace

// ---- Allowed actions

HRESULT CKSDocumentWorkFlow::ComputeAllowedActions(LONG* mask, bool raise) {
  if (!mask) return Error().Raise(E_POINTER);
  *mask = 0;
  if (!Bound()) return NotBound();
  bool blocked = false;
  HRESULT hr = Blocked(&blocked);
  if (FAILED(hr) || blocked) return hr;
  LONG status = 0;
  if (FAILED(hr = get_Status(&status))) return hr;
  bool inWC = false;
  if (FAILED(hr = InWorkingCopyContext(&inWC))) return hr;
  if (status != kWfReleased && status != kWfUnchanged && status != kWfRetired) {
    BStr person, user;
    if (FAILED(hr = GetPropertyString(kIdsWfToDoPerson, &person)) || FAILED(hr = UserName(&user))) return hr;
    if (!IsEmpty(person.Get()) && !SameUser(person.Get(), user.Get())) {
      return raise ? Error().Raise(E_ACCESSDENIED) : S_OK;
    }
  }
  const OLECHAR* right = nullptr;
  switch (status) {
    case kWfInReview: right = u"_WF_REVIEW"; break;
    case kWfInitiated: case kWfRefused: case kWfSubmitted: case kWfRejected: right = u"_WF_DISPATCH"; break;
    case kWfQuickChange: right = u"_DOCUMENT_SUBMITWC"; break;
    case kWfRetired: right = u"_DOCUMENT_UNRETIRE"; break;
    case kWfReleased: case kWfAssigned: case kWfUnderChange: case kWfApproved: case kWfUnchanged: break;
    default: return Error().Raise(E_UNEXPECTED);
  }
  if (right) {
    bool granted = false;
    if (FAILED(hr = RightGranted(right, raise, &granted)) || !granted) return hr;
  }
  LONG flags = 0;
  if (FAILED(hr = ReadDocumentTypeLong(u"_PET2_LOCAL_WFCONTROLFLAGS", &flags))) return hr;
  LONG candidates = 0;
  if (FAILED(hr = CandidateActions(status, flags, inWC, &candidates))) return hr;
  *mask = candidates;
  if (status == kWfReleased || status == kWfApproved || status == kWfUnchanged) {
    if (FAILED(hr = FinalRights(status, raise, mask))) {
      *mask = 0;
      return hr;
    }
  }
  return S_OK;
}

// No step at all while the document waits for a document change, while its project copy is active (status 3) or
// while it runs a configurable workflow.
HRESULT CKSDocumentWorkFlow::Blocked(bool* blocked) {
  *blocked = true;
  LONG linked = 0;
  HRESULT hr = HasParentLink(PersistentObject(), E_UNEXPECTED, &linked);
  if (FAILED(hr) || linked) return hr;
  LONG copyStatus = 0;
  if (SUCCEEDED(GetProjectCopyActiveStatus(PersistentObject(), &copyStatus)) && copyStatus == 3) return S_OK;
  LONG status = 0;
  if (FAILED(hr = get_Status(&status))) return hr;
  *blocked = (status & kWfConfigurable) != 0;
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::CandidateActions(LONG status, LONG flags, bool inWC, LONG* mask) {
  LONG offered = 0;  // outside a working-copy context only
  LONG always = 0;
  switch (status) {
    case kWfReleased: always = kWfRetired; offered = StartAction(flags); break;
    case kWfUnchanged:
      offered = StartAction(flags) | ((flags & kWfFlagNoDirectRelease) ? 0 : kWfReleased);
      break;
    case kWfApproved: offered = StartAction(flags) | kWfReleased; break;
    case kWfInitiated: case kWfRefused: offered = kWfAssigned; break;
    case kWfAssigned: offered = kWfRefused | kWfUnderChange; break;
    case kWfUnderChange:
      offered = !(flags & kWfFlagSubmit) ? kWfReleased : (flags & kWfFlagReviewDirectly) ? kWfInReview : kWfSubmitted;
      if (flags & kWfFlagForwardChange) offered |= kWfUnderChange;
      break;
    case kWfSubmitted: offered = kWfInReview; break;
    case kWfInReview:
      offered = (flags & kWfFlagReleaseFromReview) ? (kWfReleased | kWfRejected) : (kWfRejected | kWfApproved);
      if (flags & kWfFlagForwardReview) offered |= kWfInReview;
      break;
    case kWfRejected: offered = (flags & (kWfFlagStartInitiate | kWfFlagStartAssign)) ? kWfAssigned : kWfUnderChange; break;
    case kWfQuickChange: offered = kWfReleased; break;
    case kWfRetired: always = kWfReleased; break;
    default: return Error().Raise(E_UNEXPECTED);
  }
  *mask = always | (inWC ? 0 : offered);
  return S_OK;
}

// The rights of releasing, retiring and starting a workflow from a resting status.
HRESULT CKSDocumentWorkFlow::FinalRights(LONG status, bool raise, LONG* mask) {
  bool granted = false;
  HRESULT hr = S_OK;
  if (*mask & kWfReleased) {
    if (FAILED(hr = RightGranted(u"_WF_RELEASEWORKFLOW", raise, &granted))) return hr;
    if (!granted) *mask &= ~kWfReleased;
  }
  if (*mask & kWfRetired) {
    if (FAILED(hr = RightGranted(u"_DOCUMENT_RETIRE", raise, &granted))) return hr;
    if (!granted) *mask &= ~kWfRetired;
  }
  constexpr LONG starts = kWfInitiated | kWfAssigned | kWfUnderChange;
  if (!(*mask & starts)) return S_OK;
  granted = true;
  if (status != kWfApproved && FAILED(hr = RightGranted(u"_WF_STARTWORKFLOW", raise, &granted))) return hr;
  if (granted && status == kWfReleased &&
      FAILED(hr = RightGranted(u"_WF_CHANGERELEASEDDOCUMENT", raise, &granted))) {
    return hr;
  }
  if (!granted) *mask &= ~starts;
  return S_OK;
}

// ---- Executing an action

HRESULT CKSDocumentWorkFlow::DoAction(LONG action, BSTR comment, BSTR person) {
  return ExecuteAction(action, comment, person);
}

HRESULT CKSDocumentWorkFlow::ReleaseDocument(BSTR comment) { return ExecuteAction(kWfReleased, comment, nullptr); }

// A forward or repeat of the current status by the manager or by the to-do person; *skipMask when the manager
// hands the step on with the dispatch right.
HRESULT CKSDocumentWorkFlow::CheckRepeat(LONG action, BSTR person, bool* skipMask) {
  *skipMask = false;
  BStr manager, user;
  HRESULT hr = GetPropertyString(kIdsWfManager, &manager);
  if (FAILED(hr) || FAILED(hr = UserName(&user))) return hr;
  if (SameUser(manager.Get(), user.Get())) {
    if (IsEmpty(person)) return S_OK;
    *skipMask = true;
    return CheckPrivilege(u"_WF_DISPATCH", 0, E_ACCESSDENIED);
  }
  if (action == kWfReleased) {
    BStr name;
    if (FAILED(hr = DocumentName(&name))) return hr;
    return Error().Raise(KSEDM_E_NOTUNDERREVISION, 0, name.Get());
  }
  if (action == kWfUnderChange || action == kWfInReview) return S_OK;
  return Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSDocumentWorkFlow::ExecuteAction(LONG action, BSTR comment, BSTR person) {
  if (!Bound()) return NotBound();
  LONG status = 0;
  HRESULT hr = get_Status(&status);
  if (FAILED(hr)) return hr;
  // Only one status is one action: anything else is refused before any revision work is done.
  if (action <= 0 || action > kWfRetired || (action & (action - 1)) != 0) return Error().Raise(E_INVALIDARG);
  bool skipMask = false;
  if (action == status && FAILED(hr = CheckRepeat(action, person, &skipMask))) return hr;
  if (skipMask) {
    // The manager hands the step on with the dispatch right, whatever the control flags offer; the blocks of a
    // waiting or project-copied document still hold.
    bool blocked = false;
    if (FAILED(hr = Blocked(&blocked))) return hr;
    if (blocked) return Error().Raise(KSEDM_E_STATECHANGENOTALLOWED);
  } else {
    LONG allowed = 0;
    if (FAILED(hr = ComputeAllowedActions(&allowed, false))) return hr;
    if (!(allowed & action)) return Error().Raise(KSEDM_E_STATECHANGENOTALLOWED);
  }
  BStr next;
  if ((status == kWfAssigned && action == kWfRefused) || (status == kWfUnderChange && action == kWfSubmitted) ||
      (status == kWfInReview && (action == kWfRejected || action == kWfApproved))) {
    hr = GetPropertyString(kIdsWfManager, &next);
  } else if (status == kWfAssigned && action == kWfUnderChange) {
    hr = GetPropertyString(kIdsWfToDoPerson, &next);
  } else if (action != kWfReleased && action != kWfUnchanged && action != kWfRetired && person) {
    next = BStr(person);
  }
  if (FAILED(hr)) return hr;
  if (!IsEmpty(next.Get()) && FAILED(hr = CheckPersonChoice(action, next.Get()))) return hr;
  BStr manager;
  if (IsWorkflowStart(action, status)) {
    if (action == kWfInitiated) {
      if (IsEmpty(next.Get())) return Error().Raise(E_INVALIDARG);  // an initiated workflow needs its manager
      manager = BStr(next.Get());
    } else if (FAILED(hr = UserName(&manager))) {
      return hr;
    }
  } else if (FAILED(hr = GetPropertyString(kIdsWfManager, &manager))) {
    return hr;
  }
  BStr revision;
  if (FAILED(hr = RevisionText(&revision))) return hr;
  if (action != status && FAILED(hr = RevisionStep(action, status))) return hr;
  return SetWorkflowStatus(action, comment, next.Get(), manager.Get(), revision.Get(), false);
}

// Starting a workflow begins a revision; releasing ends it by submitting the working copy (a working copy made
// outside the workflow, status 512, is submitted as such). The versionable part marks the section's transaction
// for rollback when it fails after it began to change the document, so the status written next goes with it.
HRESULT CKSDocumentWorkFlow::RevisionStep(LONG action, LONG status) {
  HRESULT hr = S_OK;
  if (IsWorkflowStart(action, status)) {
    hr = versionable_->BeginRevision(nullptr, true, false);
  } else if (action == kWfReleased && status != kWfUnchanged && status != kWfRetired) {
    hr = versionable_->EndRevision(false, false, status != kWfQuickChange, false, false);
  }
  if (SUCCEEDED(hr)) return hr;
  Error().AssignFrom(versionable_->Error());
  Error().Publish();
  return hr;
}

// The next to-do person must be one the user database offers as a choice; a listing that answers "anybody" (VT_NULL)
// takes any name. A person is an account: the shown names of the listing are no choice, since no user would ever
// be that to-do person. A name that would read back as a list of persons is refused whatever the listing says.
HRESULT CKSDocumentWorkFlow::CheckPersonChoice(LONG action, BSTR person) {
  for (const OLECHAR* c = person; *c; ++c) {
    if (*c == u'*' || *c < 0x20) return Error().Raise(E_INVALIDARG);
  }
  VariantValue choices;
  HRESULT hr = GetToDoPersonChoices(action, VARIANT_TRUE, VARIANT_TRUE, choices.Ptr());
  if (FAILED(hr)) return hr;
  if (choices.Type() == VT_NULL) return S_OK;
  if (choices.Type() != (VT_ARRAY | VT_VARIANT) || !choices.Get().parray) return Error().Raise(E_UNEXPECTED);
  return ListsAccount(choices.Get().parray, person) ? S_OK : Error().Raise(E_INVALIDARG);
}

// ---- Setting a status

HRESULT CKSDocumentWorkFlow::SetWorkflowStatus(LONG status, BSTR comment, BSTR toDoPerson, BSTR manager,
                                               BSTR revision, bool noForward) {
  if (!Bound()) return NotBound();
  HRESULT hr = InWorkingCopyContext(&inWorkingCopy_);
  if (FAILED(hr)) return hr;
  LONG old = 0;
  if (FAILED(hr = get_Status(&old))) return hr;
  const bool known = status == kWfRevoke || (status > 0 && status <= kWfRetired && (status & (status - 1)) == 0);
  if (!known) return Error().Raise(E_INVALIDARG);
  const LONG target = status == kWfRevoke ? kWfReleased : status;
  BSTR person = toDoPerson;
  BSTR boss = manager;
  const OLECHAR* action = ToDoActionOf(target);
  if (status == kWfRevoke || status == kWfReleased) {
    person = boss = nullptr;
    if (status == kWfRevoke) action = nullptr;
  } else if (status == kWfUnchanged || status == kWfRetired) {
    person = nullptr;
    action = nullptr;
  }
  // From here on every failure leaves nothing half-written.
  if (FAILED(hr = WriteText(kIdsWfToDoAction, action))) return Abandon(hr);
  if (FAILED(hr = PutPropertyLong(kIdsWfStatus, target))) return Abandon(hr);
  BStr text;
  if (FAILED(hr = KsGetWorkflowStatusText(Error(), static_cast<ULONG>(target), true, 0, &text, inWorkingCopy_))) {
    return Abandon(hr);
  }
  if (FAILED(hr = WriteText(kIdsWfStatusText, text.Get()))) return Abandon(hr);
  if (FAILED(hr = WriteText(kIdsWfComment, comment ? comment : u""))) return Abandon(hr);
  pendingToDoCheck_ = !noForward && target == old;
  if (FAILED(hr = ChangeToDoPerson(person)) || FAILED(hr = ChangeManager(boss, false, false))) return Abandon(hr);
  const char16_t* format = nullptr;
  switch (status) {
    case kWfRevoke:
      format = old != kWfQuickChange ? kLogRevokedWorkflow
                                     : inWorkingCopy_ ? kLogRevokedWorkingCopy : kLogRevokedQuickChange;
      break;
    case kWfReleased:
      format = old == kWfRetired ? kLogUnretired : inWorkingCopy_ ? kLogSubmittedWorkingCopy : kLogReleased;
      break;
    case kWfInitiated: format = kLogInitiated; break;
    case kWfRefused: format = kLogRefused; break;
    case kWfAssigned: format = kLogAssigned; break;
    case kWfUnderChange: format = kLogStartChange; break;
    case kWfSubmitted: format = kLogSubmitted; break;
    case kWfInReview: format = kLogSentForReview; break;
    case kWfRejected: format = kLogRejected; break;
    case kWfApproved: format = kLogApproved; break;
    case kWfQuickChange: format = inWorkingCopy_ ? kLogCreatedWorkingCopy : kLogQuickChange; break;
    case kWfUnchanged: format = kLogCreated; break;
    default: format = kLogRetired; break;
  }
  if (status != kWfRevoke && target == old && old != kWfUnchanged) format = kLogForwarded;
  BStr read;
  if (!revision && FAILED(hr = RevisionText(&read))) return Abandon(hr);
  if (FAILED(hr = WriteLogEntry(format, toDoPerson, comment, revision ? revision : read.Get()))) return Abandon(hr);
  return S_OK;
}

// ---- To-do person and manager

HRESULT CKSDocumentWorkFlow::put_ToDoPerson(BSTR person) {
  LONG status = 0;
  HRESULT hr = Bound() ? get_Status(&status) : NotBound();
  if (FAILED(hr)) return hr;
  if (status & kWfConfigurable) {
    BStr name;
    if (FAILED(hr = DocumentName(&name))) return hr;
    return Error().Raise(KSEDM_E_NOTINWORKFLOW, 0, name.Get());
  }
  pendingToDoCheck_ = true;
  return ChangeToDoPerson(person);
}

HRESULT CKSDocumentWorkFlow::put_Manager(BSTR person) {
  LONG status = 0;
  HRESULT hr = Bound() ? get_Status(&status) : NotBound();
  if (FAILED(hr)) return hr;
  if (status & kWfConfigurable) {
    BStr name;
    if (FAILED(hr = DocumentName(&name))) return hr;
    return Error().Raise(KSEDM_E_NOTINWORKFLOW, 0, name.Get());
  }
  return ChangeManager(person, true, true);
}

HRESULT CKSDocumentWorkFlow::ChangeToDoPerson(BSTR person) {
  HRESULT hr = S_OK;
  if (pendingToDoCheck_) {
    if (FAILED(hr = CheckPrivilege(u"_WF_DISPATCH", 0, E_ACCESSDENIED))) return hr;
    pendingToDoCheck_ = false;
    LONG status = 0;
    if (FAILED(hr = get_Status(&status))) return hr;
    if (status == kWfInitiated || status == kWfRefused || status == kWfSubmitted || status == kWfRejected ||
        status == kWfApproved) {
      return Error().Raise(KSEDM_E_CANNOTCHANGETODOPERSON);
    }
  }
  if (person) {
    LONG flags = 0;
    if (FAILED(hr = PersistentObject()->GetStateFlags(&flags))) return Error().TakeOver(hr, PersistentObject());
    if (!(flags & 0x80)) {
      BStr name;
      if (FAILED(hr = DocumentName(&name))) return hr;
      return Error().Raise(KSEDM_E_NOTINWORKFLOW, 0, name.Get());
    }
  }
  if (FAILED(hr = WriteText(kIdsWfToDoPerson, person))) return hr;
  hr = versionable_->SetUnderRevisionBy(person);
  if (FAILED(hr)) {
    Error().AssignFrom(versionable_->Error());
    Error().Publish();
    return Abandon(hr);  // the person is written, the revision holder is not
  }
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::ChangeManager(BSTR person, bool checkPrivilege, bool log) {
  HRESULT hr = S_OK;
  if (checkPrivilege && FAILED(hr = CheckPrivilege(u"_WF_CHANGEMANAGER", 0, E_ACCESSDENIED))) return hr;
  if (FAILED(hr = WriteText(kIdsWfManager, person))) return Abandon(hr);
  if (log && person && FAILED(hr = WriteLogEntry(kLogChangedManager, person, nullptr, nullptr))) return Abandon(hr);
  pendingToDoCheck_ = false;
  LONG status = 0;
  if (FAILED(hr = get_Status(&status))) return Abandon(hr);
  if (status == kWfInitiated || status == kWfRefused || status == kWfSubmitted || status == kWfRejected ||
      status == kWfApproved) {
    if (FAILED(hr = ChangeToDoPerson(person))) return Abandon(hr);
  }
  return S_OK;
}

// ---- Other steps

HRESULT CKSDocumentWorkFlow::DoSelfAction(LONG status, BSTR comment) { return SelfAction(status, comment, true); }
HRESULT CKSDocumentWorkFlow::DoSelfActionUnchecked(LONG status, BSTR comment) {
  return SelfAction(status, comment, false);
}

HRESULT CKSDocumentWorkFlow::SelfAction(LONG status, BSTR comment, bool clearLog) {
  if (!Bound()) return NotBound();
  // A refused status leaves the log as it was: the log is emptied only for a first status that is taken.
  if (status != kWfUnderChange && status != kWfQuickChange && status != kWfUnchanged) {
    return Error().Raise(E_NOTIMPL);
  }
  HRESULT hr = S_OK;
  BStr user;
  if (status != kWfUnchanged && FAILED(hr = UserName(&user))) return hr;
  if (clearLog && FAILED(hr = WriteLog(nullptr))) return Abandon(hr);
  return SetWorkflowStatus(status, comment, user.Get(), user.Get(), nullptr, true);
}

// Putting a new document straight into any status needs the store's test whether an object was ever stored,
// which this server's object layer does not offer; without it the call could set any stored document's status.
// Only a document that was never committed takes a status directly: a stored one moves by its actions alone.
HRESULT CKSDocumentWorkFlow::InitializeState(LONG status, BSTR person, BSTR manager) {
  if (!Bound()) return NotBound();
  ComPtr<IKSObject2> object;
  HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObject2, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL stored = VARIANT_TRUE;
  if (FAILED(hr = object->IsStored(&stored))) return Error().TakeOver(hr, object.Get());
  if (stored) return Error().Raise(E_ACCESSDENIED);
  BStr comment;
  if (FAILED(hr = KsLoadEdmString(Error(), kIdsStateInitialized, &comment))) return hr;
  return SetWorkflowStatus(status, comment.Get(), person, manager, nullptr, false);
}

HRESULT CKSDocumentWorkFlow::Forward(BSTR person, BSTR comment) {
  if (!Bound()) return NotBound();
  pendingToDoCheck_ = true;
  HRESULT hr = ChangeToDoPerson(person);
  if (FAILED(hr) || !person) return hr;
  BStr revision;
  if (FAILED(hr = RevisionText(&revision))) return Abandon(hr);
  if (FAILED(hr = WriteLogEntry(kLogForwarded, person, comment, revision.Get()))) return Abandon(hr);
  if (comment && FAILED(hr = put_Comment(comment))) return Abandon(hr);
  return S_OK;
}

// The versionable part ends the revision by revoking it and records the step here (status 0, back to Released).
HRESULT CKSDocumentWorkFlow::RevokeWorkflow() {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckPrivilege(u"_WF_REVOKEWORKFLOW", 0, E_ACCESSDENIED);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = versionable_->EndRevisionOutsideWorkflow(1, 0, true, nullptr, false))) {
    Error().AssignFrom(versionable_->Error());
    Error().Publish();
  }
  return hr;
}

}  // namespace edm
