// The document's type, and the status a client shows for it: whose revision it is and where it lies, when work
// isolation makes that matter, else its workflow's status text; a document seen at an earlier moment says so.
#include "document/CKSDocument.h"

#include "workflow/CKSDocumentWorkFlow.h"
#include "versionable/CKSVersionable.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsRepositoryOfDocument.h"

#include <Com/BStr.h>
#include <objsrv/KsomSchema.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsWorkTemplate.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>

namespace edm {

namespace {

constexpr UINT kIdsWorkingCopy = 5100;
constexpr UINT kIdsMineInVault = 5101;
constexpr UINT kIdsLastReleased = 5103;
constexpr UINT kIdsMineInArea = 5104;         // path, state
constexpr UINT kIdsOthersInArea = 5105;       // name, path, state
constexpr UINT kIdsOthersInVault = 5106;      // name
constexpr UINT kIdsAssignedInArea = 5107;     // path, state
constexpr UINT kIdsOthersHere = 5108;         // name
constexpr UINT kIdsMineInPath = 5110;         // path
constexpr UINT kIdsOthersInPath = 5111;       // name, path
constexpr UINT kIdsAssignedInPath = 5112;     // path
constexpr UINT kIdsOutdated = 5113;           // workflow status text
constexpr LONG kLastReleasedFlag = 0x1;       // state flag of the released version beside one's working copy
constexpr size_t kStatusLimit = 1024;

const OLECHAR* Text(const BStr& text) { return text.Get() ? text.Get() : u""; }

}  // namespace

HRESULT CKSDocument::get_DocumentType(IDispatch** documentType) {
  return Error().Guard([&] {
    if (!documentType) return Error().Raise(E_INVALIDARG);
    *documentType = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    ComPtr<IKSClass> cls;
    if (FAILED(hr = PersistentObject()->GetClass(&cls))) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IKSObject> classObject, type;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject))) return hr;
    if (FAILED(hr = classObject->GetUniqueParent(kKsDocumentClassLink, &type))) {
      return Error().TakeOver(hr, classObject.Get());
    }
    ComPtr<IDispatch> typed;
    if (FAILED(hr = type->GetTypedObject(&typed))) return Error().TakeOver(hr, type.Get());
    ComPtr<IKSDocumentType> face;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSDocumentType, face.ReleaseAndGetAddressOf()))) return hr;
    *documentType = face.Detach();
    return S_OK;
  });
}

// The text of id with up to three arguments inserted, cut to the length a status may have.
HRESULT CKSDocument::FormatStatus(UINT id, BSTR* status, const OLECHAR* first, const OLECHAR* second,
                                  const OLECHAR* third) {
  BStr format, text;
  HRESULT hr = KsLoadEdmString(Error(), id, &format);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = Error().FormatString(format.Get(), &text, first ? first : u"", second ? second : u"",
                                       third ? third : u""))) {
    return hr;
  }
  if (text.View().size() > kStatusLimit) {
    *status = SysAllocStringLen(text.Get(), static_cast<UINT>(kStatusLimit));
    return *status ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  *status = text.Detach();
  return S_OK;
}

// The path of the work area the revision lies in and its state's name. A work area the caller may not read shows
// the work-area text the revision keeps, with no state (*named false).
HRESULT CKSDocument::RevisionWorkArea(BSTR* path, BSTR* state, bool* named) {
  *path = *state = nullptr;
  *named = false;
  ComPtr<IDispatch> area;
  HRESULT hr = versionable_->get_WorkArea(&area);
  ComPtr<IKSWorkPackage> workPackage;
  ComPtr<IDispatch> stateObject;
  ComPtr<IKSWorkPackageState> stateFace;
  if (SUCCEEDED(hr) && !area) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    if (hr != E_ACCESSDENIED) return FromVersionable(hr);
  } else {
    if (FAILED(hr = Error().Ask(area.Get(), IID_IKSWorkPackage, workPackage.ReleaseAndGetAddressOf()))) return hr;
    hr = workPackage->get_Path(path);
    if (SUCCEEDED(hr)) hr = workPackage->get_State(&stateObject);
    if (SUCCEEDED(hr) && !stateObject) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = Error().Ask(stateObject.Get(), IID_IKSWorkPackageState, stateFace.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = stateFace->get_DisplayName(state);
    if (SUCCEEDED(hr)) {
      *named = true;
      return S_OK;
    }
    if (hr != E_ACCESSDENIED) return Error().TakeOver(hr, stateFace ? static_cast<IUnknown*>(stateFace.Get())
                                                                     : static_cast<IUnknown*>(workPackage.Get()));
    SysFreeString(*path);
    SysFreeString(*state);
    *path = *state = nullptr;
  }
  Error().ClearErrorInfo();
  hr = versionable_->get_WorkAreaName(path);
  return FAILED(hr) ? FromVersionable(hr) : S_OK;
}

HRESULT CKSDocument::get_Status(BSTR* status) {
  return Error().Guard([&] {
    if (!status) return Error().Raise(E_POINTER);
    *status = nullptr;
    HRESULT hr = NeedBound();
    if (FAILED(hr)) return hr;
    if (!versionable_ || !documentWorkflow_) return Error().Raise(KSEDM_E_DOCUMENTNOTINITIALIZED);
    auto* workflow = static_cast<CKSDocumentWorkFlow*>(static_cast<IKSDocumentWorkFlow4*>(documentWorkflow_));
    VARIANT_BOOL inArea = VARIANT_FALSE, here = VARIANT_FALSE;
    if (FAILED(hr = versionable_->get_IsInWorkArea(&inArea))) return FromVersionable(hr);
    if (FAILED(hr = versionable_->get_IsInCurrentWorkArea(&here))) return FromVersionable(hr);
    // Outside the caller's context a revision in a work area is shown by where it lies, whatever the mode.
    VARIANT_BOOL isolated = VARIANT_TRUE;
    if (here || !inArea) {
      ComPtr<IKSDocumentRepository31> repository;
      if (FAILED(hr = KsRepositoryOfDocument(Error(), static_cast<IKSDocument*>(this), &repository))) return hr;
      if (FAILED(hr = repository->get_IsWorkIsolationMode(&isolated))) return Error().TakeOver(hr, repository.Get());
    }
    DATE moment = 0;
    if (FAILED(hr = versionable_->get_ViewMoment(&moment))) return FromVersionable(hr);
    if (moment != 0) {
      BStr workflowText;
      if (FAILED(hr = workflow->get_StatusText(&workflowText))) return Error().TakeOver(hr, documentWorkflow_);
      return FormatStatus(kIdsOutdated, status, workflowText.Get());
    }
    if (isolated) {
      VARIANT_BOOL mine = VARIANT_FALSE, underRevision = VARIANT_FALSE;
      if (FAILED(hr = versionable_->get_IsUnderRevisionByMe(&mine))) return FromVersionable(hr);
      if (!mine && FAILED(hr = versionable_->get_IsUnderRevision(&underRevision))) return FromVersionable(hr);
      BStr path, state;
      bool named = false;
      if (inArea && !here && FAILED(hr = RevisionWorkArea(&path, &state, &named))) return hr;
      if (mine) {
        if (here) {
          LONG flags = 0;
          if (FAILED(hr = PersistentObject()->GetStateFlags(&flags))) return Error().TakeOver(hr, PersistentObject());
          return FormatStatus(flags & kLastReleasedFlag ? kIdsLastReleased : kIdsWorkingCopy, status);
        }
        if (inArea) {
          return named ? FormatStatus(kIdsMineInArea, status, Text(path), Text(state))
                       : FormatStatus(kIdsMineInPath, status, Text(path));
        }
        return FormatStatus(kIdsMineInVault, status);
      }
      if (underRevision) {
        BStr reviser, shown;
        if (FAILED(hr = versionable_->get_UnderRevisionBy(&reviser))) return FromVersionable(hr);
        ComPtr<IKSDocumentRepository31> repository;
        if (FAILED(hr = KsRepositoryOfDocument(Error(), static_cast<IKSDocument*>(this), &repository))) return hr;
        if (FAILED(hr = repository->GetFullUserName(reviser.Get(), VARIANT_TRUE, &shown))) {
          return Error().TakeOver(hr, repository.Get());
        }
        if (here) return FormatStatus(kIdsOthersHere, status, Text(shown));
        if (inArea) {
          return named ? FormatStatus(kIdsOthersInArea, status, Text(shown), Text(path), Text(state))
                       : FormatStatus(kIdsOthersInPath, status, Text(shown), Text(path));
        }
        return FormatStatus(kIdsOthersInVault, status, Text(shown));
      }
      if (inArea && !here) {
        return named ? FormatStatus(kIdsAssignedInArea, status, Text(path), Text(state))
                     : FormatStatus(kIdsAssignedInPath, status, Text(path));
      }
    }
    hr = workflow->get_StatusText(status);
    return FAILED(hr) ? Error().TakeOver(hr, documentWorkflow_) : hr;
  });
}

}  // namespace edm
