// The versionable part: beginning a revision (a working copy in a user context, or a new revision directly in a
// work area), the checks that decide whether it may begin, and the first versioning state of a new document.
#include "versionable/CKSVersionable.h"

#include "workflow/CKSDocumentWorkFlow.h"
#include "edm/KsClassQualifiedName.h"
#include "versionable/KsSectionWorkArea.h"
#include "workpackage/KsSubWorkAreaRule.h"
#include "KsVersionableNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

constexpr HRESULT kWaitingProjectCopy = CV_HR(0x8004212C);
constexpr HRESULT kProjectCopyForInfo = CV_HR(0x8004212F);
constexpr LONG kProjectCopyForInfoStatus = 3;
// The right on other users' work lists to make a working copy in another user's context.
constexpr LONG kCreateInOtherWorkList = 0x4000;
constexpr LONG kStateUnderChange = 16;
constexpr LONG kNumberingInitial = 1;
constexpr LONG kNumberingIncrease = 2;
constexpr LONG kStateUnchanged = 1024;

}  // namespace

// ---- May a revision begin?

HRESULT CKSVersionable::CheckCanCreateWorkingCopy(bool* allowed, bool raise, bool* userContext, bool workflowStart) {
  *allowed = true;
  *userContext = false;
  BStr name;
  const auto refuse = [&](HRESULT code, const OLECHAR* second = u"???") {
    *allowed = false;
    return raise ? Error().Raise(code, 0, name.Get() ? name.Get() : u"?", second) : S_OK;
  };
  HRESULT hr = DocumentDisplayName(&name);
  if (FAILED(hr)) return hr;
  if (!workflowStart) {
    LONG status = 0;
    if (FAILED(hr = ReadWorkflowStatus(&status))) return hr;
    if (status != kStatusReleased && status != kStatusUnchanged) return refuse(KSEDM_E_DOCUMENTNOTRELEASED);
  }
  LONG linked = 0;
  if (FAILED(hr = HasParentLink(PersistentObject(), S_OK, &linked))) return hr;
  if (linked) return refuse(kWaitingProjectCopy);
  LONG copyStatus = 0;
  if (FAILED(hr = GetProjectCopyActiveStatus(PersistentObject(), &copyStatus))) return hr;
  if (copyStatus == kProjectCopyForInfoStatus) return refuse(kProjectCopyForInfo);
  VARIANT_BOOL under = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &under))) return hr;
  if (under) {
    BStr holder;
    if (FAILED(hr = HolderDisplayName(&holder))) return hr;
    return refuse(KSEDM_E_UNDERREVISION, holder.Get());
  }
  KsSectionWorkArea area;
  if (FAILED(hr = FindWorkArea(&area))) return hr;
  *userContext = area.userContext;
  const auto require = [&](const OLECHAR* privilege) {
    if (raise) return CheckPrivilege(privilege, 0, E_ACCESSDENIED);
    int granted = 0;
    HRESULT checked = IsPrivilegeGranted(privilege, 0, &granted);
    if (SUCCEEDED(checked) && !granted) *allowed = false;
    return checked;
  };
  if (area.userContext) {
    bool own = false;
    if (FAILED(hr = IsOwnWorkingCopyContext(&own))) return hr;
    if (!own) {
      LONG rights = 0;
      if (FAILED(hr = OtherWorkListRights(&rights))) return hr;
      if (!(rights & kCreateInOtherWorkList)) return refuse(E_ACCESSDENIED);
    }
    const OLECHAR* privilege = u"_DOCUMENT_CREATEOTHERWC";
    if (workflowStart) {
      privilege = u"_WF_STARTWORKFLOW";
    } else if (own) {
      bool marked = false;
      if (FAILED(hr = HasWorkflowStartMark(&marked))) return hr;
      privilege = marked ? u"_WF_STARTWORKFLOW" : u"_DOCUMENT_CREATEWC";
    }
    if (FAILED(hr = require(privilege)) || !*allowed) return hr;
    VARIANT_BOOL inCurrent = VARIANT_FALSE;
    if (FAILED(hr = get_IsInCurrentWorkArea(&inCurrent))) return hr;
    if (!inCurrent) return refuse(KSEDM_E_NOTINWORKPACKAGE);
  } else if (area.mainArea) {
    return refuse(KSOM_E_NOTINTHISCONTEXT);
  } else {
    BStr privilege;
    if (FAILED(hr = WorkAreaPrivilege(area, u"PRIVILEGE_DOCUMENT_ASSIGNWA", &privilege))) return hr;
    if (FAILED(hr = require(privilege.Get())) || !*allowed) return hr;
  }
  // A revision is begun only in an active area whose switch allows changes there (in a work area the switch binds
  // users only: the work area's own revisions are its purpose).
  hr = KsCheckSubWorkAreaRule(Error(), Module(), GetSection(), area, true, area.mainArea || area.userContext);
  if (hr == KSEDM_E_USESUBWORKPACKAGE || hr == KSEDM_E_WORKPACKAGENOTACTIVE) {
    if (raise) return hr;
    Error().ClearErrorInfo();
    *allowed = false;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  if (raise) {
    hr = PersistentObject()->CanCreateRevision(nullptr);
    return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
  }
  VARIANT_BOOL can = VARIANT_FALSE;
  hr = PersistentObject()->CanCreateRevision(&can);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *allowed = can != VARIANT_FALSE;
  return S_OK;
}

// The privilege key joined with the class of the work area's work package: the key, "_" and the internal name of
// the class of the context's persistent object, which the work package is bound to.
HRESULT CKSVersionable::WorkAreaPrivilege(const KsSectionWorkArea& area, const OLECHAR* key, BSTR* privilege) {
  ComPtr<IUnknown> object;
  HRESULT hr = KsGetPersistentObjectOf(Error(), area.context.Get(), &object);
  if (FAILED(hr)) return hr;
  return KsClassQualifiedName(*this, key, object.Get(), privilege);
}

HRESULT CKSVersionable::CheckWorkAreaActive() {
  KsSectionWorkArea area;
  // A work package that tells no state of its own counts as active; this server's work packages tell none yet.
  return FindWorkArea(&area);
}

// ---- Beginning a revision

HRESULT CKSVersionable::BeginRevision(BSTR* revisionId, bool workflowStart, bool forcedNumbering, bool* userContext) {
  if (revisionId) *revisionId = nullptr;
  if (userContext) *userContext = false;
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> document(Owner());  // the document stays while its revision begins
  bool allowed = false, user = false;
  HRESULT hr = CheckCanCreateWorkingCopy(&allowed, true, &user, workflowStart);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CreateRevisionStep(user, revisionId, workflowStart, forcedNumbering))) return hr;
  if (FAILED(hr = StampWorkingCopyCreated(user, false, nullptr, kStatusWorkingCopy))) {
    if (revisionId && *revisionId) {
      SysFreeString(*revisionId);
      *revisionId = nullptr;
    }
    return hr;
  }
  if (userContext) *userContext = user;
  return S_OK;
}

HRESULT CKSVersionable::CreateRevisionStep(bool userContext, BSTR* revisionId, bool workflowStart,
                                           bool forcedNumbering) {
  if (revisionId) *revisionId = nullptr;
  GUID id{};
  HRESULT hr = PersistentObject()->CreateRevision(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // The object layer has made the new revision: from here on a failure leaves nothing of it.
  if (FAILED(hr = PutPropertyBool(kIdsChanged, VARIANT_FALSE))) return Abandon(hr);
  ComPtr<IUnknown> type;
  KsNumberingSettings settings;
  if (FAILED(hr = GetDocumentType(&type)) || FAILED(hr = LoadNumberingSettings(type.Get(), &settings))) {
    return Abandon(hr);
  }
  bool numberNow = settings.moment == 0 || settings.moment == 2;
  if (numberNow && !workflowStart && userContext) {
    bool isolated = false, configurable = false;
    if (FAILED(hr = IsWorkIsolationMode(&isolated)) || FAILED(hr = IsInConfigurableWorkflow(&configurable))) {
      return Abandon(hr);
    }
    if (!isolated && !configurable) numberNow = forcedNumbering || settings.increaseOnQuickChange;
  }
  if (FAILED(hr = IncreaseVersionNr(type.Get(), userContext, !numberNow, false, nullptr))) return Abandon(hr);
  if (revisionId && FAILED(hr = GetSection()->IdToString(id, revisionId))) {
    return Abandon(Error().TakeOver(hr, GetSection()));
  }
  return S_OK;
}

HRESULT CKSVersionable::CreateWorkingCopyEx(BSTR comment, VARIANT_BOOL forceNumbering, BSTR* revisionId) {
  if (revisionId) *revisionId = nullptr;
  if (!Bound()) return NotBound();
  bool user = false;
  BStr id;
  HRESULT hr = BeginRevision(revisionId ? &id : nullptr, false, forceNumbering != 0, &user);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = StampWorkingCopyCreated(user, true, comment, kStatusWorkingCopy))) return hr;
  if (revisionId) *revisionId = id.Detach();
  return S_OK;
}

HRESULT CKSVersionable::CreateWorkingCopy(BSTR* revisionId) {
  return CreateWorkingCopyEx(nullptr, VARIANT_FALSE, revisionId);
}

HRESULT CKSVersionable::CreateWorkingCopyWithComment(BSTR comment, BSTR* revisionId) {
  return CreateWorkingCopyEx(comment, VARIANT_FALSE, revisionId);
}

HRESULT CKSVersionable::get_CanCreateWorkingCopy(VARIANT_BOOL* allowed) {
  HRESULT hr = CheckCall(allowed);
  if (FAILED(hr)) return hr;
  *allowed = VARIANT_FALSE;
  bool can = false, user = false;
  if (FAILED(hr = CheckCanCreateWorkingCopy(&can, false, &user, false))) return hr;
  *allowed = can ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- New documents

HRESULT CKSVersionable::InitializeNewDocument(LONG initialState, LONG numberingMode) {
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> type;
  HRESULT hr = GetDocumentType(&type);
  if (FAILED(hr)) return hr;
  return InitializeNewVersioning(type.Get(), initialState, numberingMode);
}

HRESULT CKSVersionable::InitializeNewVersioning(IUnknown* documentType, LONG initialState, LONG numberingMode,
                                                const KsSectionWorkArea* found) {
  if (!Bound()) return NotBound();
  // The work area found here is the check that it is active as well (CheckWorkAreaActive): one lookup.
  KsSectionWorkArea own;
  HRESULT hr = found ? S_OK : FindWorkArea(&own);
  if (FAILED(hr)) return hr;
  const KsSectionWorkArea& area = found ? *found : own;
  ComPtr<IKSObject> type;
  if (documentType && FAILED(hr = PersistentFace(documentType, &type))) return hr;
  if (type && numberingMode == kNumberingInitial) {
    hr = InitializeVersionNrValue(true, false, type.Get(), nullptr);
  } else if (type && numberingMode == kNumberingIncrease) {
    hr = IncreaseVersionNr(type.Get(), true, false, false, nullptr);
  }
  if (FAILED(hr)) return Abandon(hr);
  // The new document is its creator's working copy where working copies live, in the creator's user context.
  // Made directly in a work area (or the main area) it is a new revision there: a holder named after that area
  // would be no user, and its context path would lack the user context that a working copy's path ends in.
  if (FAILED(hr = StampWorkingCopyCreated(area.userContext, false, nullptr, kStatusWorkingCopy, &area))) return hr;
  // Released at once: the working copy goes up into the work area. A document made outside a user context is
  // there already.
  if (initialState != kStateUnchanged || !area.userContext) return S_OK;
  return EndRevisionStep(true, area.context.Get(), false, false, false, nullptr, true, numberingMode == 0, false);
}

}  // namespace edm
