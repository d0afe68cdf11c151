// The versionable part: ending a revision. A working copy in a user context, or a revision made directly in a work
// area, is submitted (released one context up) or revoked, optionally followed at once by the next working copy.
// Each ending checks state, context and privileges first, then has the object layer commit or drop the revision,
// then numbers and stamps the document; a failure after the first change marks the section's transaction for
// rollback.
#include "versionable/CKSVersionable.h"

#include "document/CKSDocument.h"
#include "reference/CKSDocumentReferences.h"
#include "workflow/CKSDocumentWorkFlow.h"
#include "versionable/KsContextPaths.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsNowAsDate.h"
#include "folder/KsRemovalCleanup.h"
#include "versionable/KsSectionWorkArea.h"
#include "workpackage/KsSubWorkAreaRule.h"
#include "edm/KsTextRules.h"
#include "KsVersionableNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsWorkTemplate.h>

namespace edm {

namespace {

// The right on other users' work lists to end a working copy another user holds.
constexpr LONG kEndInOtherWorkList = 0x10000;
// The caller's access on a work area's target context that releasing or revoking there needs.
constexpr LONG kEndInWorkArea = 0x4000;
constexpr OLECHAR kSharedUserContext[] = u"*";
// The caller's right on the release or revoke item of a work area's current state that the action needs.
constexpr LONG kStateAllowsEnding = 0x8000;

bool LowWord(LONG flag) { return (flag & 0xFFFF) != 0; }

// Whether the current state of the work area whose context is given lets the caller release (item 1 of the state's
// security) or revoke (item 2) its revisions there; a work area without a state leaves it to the privileges.
HRESULT CheckWorkAreaStateAllows(CKSError& error, IUnknown* module, IKSContext* context, bool revoke) {
  ComPtr<IKSWorkPackageState> state;
  HRESULT hr = KsGetWorkAreaState(error, module, context, &state);
  if (FAILED(hr) || !state) return hr;
  LONG rights = 0;
  hr = revoke ? state->get_AccessRights2(&rights) : state->get_AccessRights1(&rights);
  if (FAILED(hr)) return error.TakeOver(hr, state.Get());
  return (rights & kStateAllowsEnding) ? S_OK : error.Raise(E_ACCESSDENIED);
}

// What a revoked first revision leaves behind in its context: the references of other documents to it and its
// memberships of selections.
HRESULT LeaveReferencesAndSelections(CKSError& error, IKSInternalSection* section, IKSObject* object) {
  HRESULT hr = KsDeleteDocRefsOfObject(error, section, object);
  return SUCCEEDED(hr) ? KsRemoveFromSelections(error, section, object) : hr;
}

// The revision dropped, the document is its older self again (the references the working copy made went with the
// revision): its references to documents that are gone from where they were last go, and a document of a hybrid
// type is a hybrid main document again.
HRESULT TidyRevokedDocument(CKSError& error, CKSDocument& document) {
  CKSDocumentReferences references(document);
  HRESULT hr = references.PruneDanglingDocRefs();
  // A hybrid kind the object layer does not let this section write stays as it is; the revoke stands.
  if (SUCCEEDED(hr) && (hr = references.ApplyHybridDocType()) == KSOM_E_CANNOTSETATTRIBUTE) {
    document.Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) {
    error.AssignFrom(document.Error());
    error.Publish();
  }
  return hr;
}

}  // namespace

// ---- Whose working copy

HRESULT CKSVersionable::IsOwnWorkingCopyContext(bool* own) {
  *own = false;
  ComPtr<IKSContext> current;
  HRESULT hr = GetSection()->get_Context(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  BStr name, user;
  if (FAILED(hr = current->get_Name(&name))) return Error().TakeOver(hr, current.Get());
  if (FAILED(hr = UserName(&user))) return hr;
  if (name.View() != kSharedUserContext) {
    *own = CvICompare(name.View(), user.View()) == 0;
    return S_OK;
  }
  // The shared user context belongs to everyone the document's workflow names, or to anyone when it names none.
  BStr list;
  if (FAILED(hr = ReadWorkflowText(u"_PET2_REMOTE_TODOPERSON", &list))) return hr;
  if (list.Empty()) {
    *own = true;
    return S_OK;
  }
  BOOL found = FALSE;
  if (FAILED(hr = KsIsNameInList(&Error(), user.Get(), list.Get(), &found, nullptr))) return hr;
  *own = found != FALSE;
  return S_OK;
}

HRESULT CKSVersionable::CheckEndRevisionPrivileges(bool revoke, bool alsoCreate, bool workflowDriven, bool skip) {
  bool own = false;
  HRESULT hr = IsOwnWorkingCopyContext(&own);
  if (FAILED(hr) || skip) return hr;
  const OLECHAR* ending = nullptr;
  if (workflowDriven) {
    ending = revoke ? u"_WF_REVOKEWORKFLOW" : u"_WF_RELEASEWORKFLOW";
  } else if (own) {
    ending = revoke ? u"_DOCUMENT_REVOKEWC" : u"_DOCUMENT_SUBMITWC";
  } else {
    ending = revoke ? u"_DOCUMENT_REVOKEOTHERWC" : u"_DOCUMENT_SUBMITOTHERWC";
  }
  if (FAILED(hr = CheckPrivilege(ending, 0, E_ACCESSDENIED)) || !alsoCreate) return hr;
  const OLECHAR* creating = u"_DOCUMENT_CREATEOTHERWC";
  if (workflowDriven) {
    creating = u"_WF_STARTWORKFLOW";
  } else if (own) {
    bool marked = false;
    if (FAILED(hr = HasWorkflowStartMark(&marked))) return hr;
    creating = marked ? u"_WF_STARTWORKFLOW" : u"_DOCUMENT_CREATEWC";
  }
  return CheckPrivilege(creating, 0, E_ACCESSDENIED);
}

// ---- The operations of IKSVersionable

HRESULT CKSVersionable::EndWorkingCopy(VARIANT_BOOL revoke, VARIANT_BOOL reassign) {
  return EndRevisionOutsideWorkflow(revoke, reassign, false, nullptr, false);
}

HRESULT CKSVersionable::EndWorkingCopyEx(LONG flags, BSTR comment) {
  return EndRevisionOutsideWorkflow(flags & 1, flags & 2, false, comment, (flags & 4) != 0);
}

HRESULT CKSVersionable::EndRevisionOutsideWorkflow(LONG revoke, LONG reassign, bool workflowDriven, BSTR comment,
                                                   bool forcedNumbering) {
  if (!Bound()) return NotBound();
  const bool revoking = LowWord(revoke), reassigning = LowWord(reassign);
  HRESULT hr = S_OK;
  if (VersioningFlag() == 1 && !revoking && FAILED(hr = CheckReferencesInParentContext())) return hr;
  VARIANT_BOOL under = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &under))) return hr;
  bool written = false;
  if (under && !reassigning) {
    if (!workflowDriven) {
      LONG status = 0;
      if (FAILED(hr = ReadWorkflowStatus(&status))) return hr;
      if (status != kStatusWorkingCopy) return RaiseNamed(KSEDM_E_DOCUMENTINWORKFLOW);
    }
    if (FAILED(hr = CheckEndRevisionPrivileges(revoking, false, workflowDriven, false))) return hr;
    if (!workflow_) return Error().Raise(E_UNEXPECTED);
    BStr number;
    if (FAILED(hr = get_VersionNr(&number))) return hr;
    hr = workflow_->SetWorkflowStatus(revoking ? kWfRevoke : kWfReleased, comment, nullptr, nullptr, number.Get(),
                                      false);
    if (FAILED(hr)) {
      Error().AssignFrom(workflow_->Error());
      Error().Publish();
      return Abandon(hr);
    }
    written = true;
  }
  hr = EndRevision(revoking, reassigning, workflowDriven, false, forcedNumbering);
  return FAILED(hr) && written ? Abandon(hr) : hr;
}

HRESULT CKSVersionable::EndRevision(bool revoke, bool reassign, bool workflowDriven, bool skipPrivileges,
                                    bool forcedNumbering) {
  if (!Bound()) return NotBound();
  KsSectionWorkArea area;
  HRESULT hr = FindWorkArea(&area);
  if (FAILED(hr)) return hr;
  if (!area.mainArea) {
    ComPtr<IKSContext> target = area.context;
    if (!area.userContext) {
      ComPtr<IKSContext> parent;
      if (FAILED(hr = area.context->get_ParentContext(&parent))) return Error().TakeOver(hr, area.context.Get());
      target = parent;
    }
    LONG mask = 0;
    if (FAILED(hr = target->CheckAccess(&mask))) return Error().TakeOver(hr, target.Get());
    if (!(mask & kEndInWorkArea)) return Error().Raise(E_ACCESSDENIED);
  }
  if (area.userContext) {
    if (FAILED(hr = CheckEndRevisionPrivileges(revoke, reassign, workflowDriven, skipPrivileges))) return hr;
  } else if (!area.mainArea) {
    if (FAILED(hr = CheckWorkAreaStateAllows(Error(), Module(), area.context.Get(), revoke))) return hr;
    const OLECHAR* key = reassign ? (revoke ? u"PRIVILEGE_WF_REVOKEREASSIGNWORKFLOW"
                                            : u"PRIVILEGE_WF_RELEASEREASSIGNWORKFLOW")
                                  : (revoke ? u"PRIVILEGE_WF_REVOKEWORKFLOW" : u"PRIVILEGE_WF_RELEASEWORKFLOW");
    BStr privilege;
    if (FAILED(hr = WorkAreaPrivilege(area, key, &privilege))) return hr;
    if (FAILED(hr = CheckPrivilege(privilege.Get(), 0, E_ACCESSDENIED))) return hr;
  }
  hr = EndRevisionStep(area.userContext, area.context.Get(), revoke, reassign, true, nullptr, workflowDriven, false,
                       forcedNumbering);
  if (FAILED(hr) || !revoke) return hr;
  hr = PersistentObject()->MarkFullTextUpdated();
  return FAILED(hr) ? Abandon(Error().TakeOver(hr, PersistentObject())) : S_OK;
}

// ---- The step itself

HRESULT CKSVersionable::CheckEndState(bool userContext, IKSContext* context) {
  VARIANT_BOOL under = VARIANT_FALSE;
  HRESULT hr = GetPropertyBool(kIdsIsUnderRevision, &under);
  if (FAILED(hr)) return hr;
  if (userContext) {
    if (!under) return RaiseNamed(KSEDM_E_NOTUNDERREVISION);
    VARIANT_BOOL mine = VARIANT_FALSE;
    if (FAILED(hr = get_IsUnderRevisionByMe(&mine)) || mine) return hr;
    LONG rights = 0;
    if (FAILED(hr = OtherWorkListRights(&rights))) return hr;
    return (rights & kEndInOtherWorkList) ? S_OK : Error().Raise(E_ACCESSDENIED);
  }
  if (under) {
    BStr holder;
    if (FAILED(hr = HolderDisplayName(&holder))) return hr;
    return RaiseNamed(KSEDM_E_CURRENTLYUNDERREVISION, holder.Get());
  }
  VARIANT_BOOL inWorkArea = VARIANT_FALSE;
  if (FAILED(hr = get_IsInWorkArea(&inWorkArea))) return hr;
  if (!inWorkArea) return RaiseNamed(KSEDM_E_NOTINWORKPACKAGE);
  GUID documentContext{}, given{};
  BStr idText;
  if (FAILED(hr = GetDocumentContextId(&documentContext))) return hr;
  if (FAILED(hr = context->get_ID(&idText))) return Error().TakeOver(hr, context);
  if (FAILED(hr = GetSection()->IdFromString(idText.Get(), &given))) return Error().TakeOver(hr, GetSection());
  return documentContext == given ? S_OK : RaiseNamed(KSEDM_E_NOTINWORKPACKAGE);
}

HRESULT CKSVersionable::EndRevisionStep(bool userContext, IKSContext* context, bool revoke, bool reassign,
                                        bool directCommit, BSTR* submitReleaseContext, bool workflowDriven,
                                        bool skipNumbering, bool forcedNumbering) {
  if (!context) return Error().Raise(E_UNEXPECTED);
  if (!Bound()) return NotBound();
  HRESULT hr = S_OK;
  if (VersioningFlag() == 1 && !revoke && FAILED(hr = CheckReferencesInParentContext())) return hr;
  if (FAILED(hr = CheckEndState(userContext, context))) return hr;
  bool older = true;
  if (FAILED(hr = HasOlderVersions(&older))) return hr;
  // A revoked first revision leaves the context: what other documents and collections hold of it goes first, while
  // the object can still be reached here.
  if (revoke && !older && FAILED(hr = LeaveReferencesAndSelections(Error(), GetSection(), PersistentObject()))) {
    return Abandon(hr);
  }
  hr = directCommit ? PersistentObject()->SubmitRevision(revoke ? 1 : 0)
                    : EndRevisionKept(revoke);
  if (hr == KSOM_E_CANNOTABORTNEWOBJECTVERSION) return Abandon(Error().Raise(KSEDM_E_CANNOTABORTNEWDRAFTVERSION));
  if (FAILED(hr)) return Abandon(Error().TakeOver(hr, PersistentObject()));
  if (revoke && !older) return S_OK;  // the object is gone from the context: nothing more is written
  if (revoke && document_ && FAILED(hr = TidyRevokedDocument(Error(), *document_))) return Abandon(hr);
  if (!revoke) {
    if (FAILED(hr = StampSubmit(userContext, context, submitReleaseContext))) return Abandon(hr);
    if (!skipNumbering && FAILED(hr = NumberAtSubmit(userContext, older, workflowDriven, forcedNumbering))) {
      return Abandon(hr);
    }
  }
  if (reassign) {
    // The next working copy; the object layer refuses a second revision of the object in a transaction that
    // already submitted one, and the submit goes with it then.
    if (FAILED(hr = CreateRevisionStep(userContext, nullptr, workflowDriven, false))) return Abandon(hr);
    if (revoke && FAILED(hr = StampWorkingCopyCreated(userContext, true, nullptr, kStatusWorkingCopy))) return hr;
    return S_OK;
  }
  if (userContext) {
    hr = WriteNull(kIdsUnderRevisionBy);
    if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsIsUnderRevision, VARIANT_FALSE);
    if (FAILED(hr)) return Abandon(hr);
  }
  if (FAILED(hr = UpdateWorkAreaProperties(!userContext))) return Abandon(hr);
  BStr path;
  if (FAILED(hr = GetSection()->get_ContextPath(&path))) return Abandon(Error().TakeOver(hr, GetSection()));
  const size_t last = KsLastPathSeparator(path.View());
  BStr cut{last == 0 || last == std::u16string_view::npos ? std::u16string_view(u"\\") : path.View().substr(0, last)};
  hr = PutPropertyString(kIdsContextPath, cut.Get());
  return FAILED(hr) ? Abandon(hr) : S_OK;
}

HRESULT CKSVersionable::StampSubmit(bool userContext, IKSContext* context, BSTR* submitReleaseContext) {
  BStr text;
  if (submitReleaseContext && *submitReleaseContext && **submitReleaseContext) {
    text = BStr(*submitReleaseContext);
  } else {
    HRESULT hr = KsBuildWorkPackagePath(Error(), GetSection(), context, userContext, &text);
    if (FAILED(hr)) return hr;
    if (submitReleaseContext) {
      SysFreeString(*submitReleaseContext);
      *submitReleaseContext = SysAllocString(text.Get());
    }
  }
  HRESULT hr = PutPropertyString(kIdsSubmitReleaseContext, text.Get());
  if (SUCCEEDED(hr)) hr = StampSubmitRelease(userContext);
  // A derivative or successor released points back at its predecessor no longer: the predecessor now points at it.
  if (SUCCEEDED(hr) && document_) {
    hr = CKSDocumentReferences(*document_).PromotePendingDocRef();
    if (FAILED(hr)) {
      Error().AssignFrom(document_->Error());
      Error().Publish();
    }
  }
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsChanged, VARIANT_TRUE);
  return hr;
}

HRESULT CKSVersionable::StampSubmitRelease(bool userContext) {
  BStr user;
  HRESULT hr = UserName(&user);
  if (FAILED(hr)) return hr;
  const DATE now = KsNowAsDate();
  if (FAILED(hr = PutPropertyString(kIdsSubmitReleasePerson, user.Get()))) return hr;
  if (FAILED(hr = PutPropertyDate(kIdsSubmitReleaseDateTime, now))) return hr;
  if (!userContext) return S_OK;
  ComPtr<IKSContext> current;
  if (FAILED(hr = GetSection()->get_Context(&current))) return Error().TakeOver(hr, GetSection());
  BStr name;
  if (FAILED(hr = current->get_Name(&name))) return Error().TakeOver(hr, current.Get());
  if (FAILED(hr = PutPropertyString(kIdsSubmitPerson, user.Get()))) return hr;
  if (FAILED(hr = PutPropertyDate(kIdsSubmitDateTime, now))) return hr;
  if (FAILED(hr = WriteNull(kIdsWorkingCopyCreatedBy))) return hr;
  return PutPropertyString(kIdsSubmittedFromToDoListOf, name.Get());
}

HRESULT CKSVersionable::NumberAtSubmit(bool userContext, bool older, bool workflowDriven, bool forcedNumbering) {
  ComPtr<IUnknown> type;
  KsNumberingSettings settings;
  HRESULT hr = GetDocumentType(&type);
  if (FAILED(hr) || FAILED(hr = LoadNumberingSettings(type.Get(), &settings))) return hr;
  const bool considered = older || forcedNumbering ||
                          (!userContext && settings.increaseOnInitialReleaseFromWorkArea) ||
                          (userContext && settings.increaseOnInitialSubmit);
  bool increase = false;
  if (considered) {
    increase = settings.moment == 1 || (settings.system == 4 && forcedNumbering);
  }
  if (increase && !workflowDriven && userContext) {
    bool isolated = false, configurable = false;
    if (FAILED(hr = IsWorkIsolationMode(&isolated)) || FAILED(hr = IsInConfigurableWorkflow(&configurable))) {
      return hr;
    }
    if (!isolated && !configurable) increase = forcedNumbering || settings.increaseOnQuickChange;
  }
  return IncreaseVersionNr(type.Get(), userContext, !increase, true, nullptr);
}

}  // namespace edm
