// The documents of a work-area transition: the revision step of each document of a table ended (submitted or
// revoked) in the work area, with this document object rebound to each in turn.
#include "document/CKSDocument.h"

#include "versionable/CKSVersionable.h"
#include "edm/KsEdmCodes.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT CKSDocument::TransitionDocuments(IUnknown* table, IKSSection* section, bool userContext, IKSContext* workArea,
                                         bool revoke, bool reassign, IUnknown* removed) {
  return Error().Guard([&] {
    if (!table || !section || !workArea) return Error().Raise(E_UNEXPECTED);
    ComPtr<IKSTableView2> rows;
    HRESULT hr = Error().Ask(table, IID_IKSTableView2, rows.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    LONG count = 0;
    hr = rows->get_RowCount(&count);
    if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());
    ComPtr<IKSObjectQuery3> gathered;
    if (revoke && removed) {
      if (FAILED(hr = Error().Ask(removed, IID_IKSObjectQuery3, gathered.ReleaseAndGetAddressOf()))) return hr;
    }
    BSTR submitReleaseContext = nullptr;  // the work area's path, made by the first step and shared by the others
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      hr = TransitionRow(rows.Get(), i, section, userContext, workArea, revoke, reassign, &submitReleaseContext,
                         gathered.Get());
    }
    SysFreeString(submitReleaseContext);
    return hr;
  });
}

HRESULT CKSDocument::TransitionRow(IKSTableView2* rows, LONG row, IKSSection* section, bool userContext,
                                   IKSContext* workArea, bool revoke, bool reassign, BSTR* submitReleaseContext,
                                   IKSObjectQuery3* removed) {
  GUID id{};
  HRESULT hr = rows->GetRowId(row, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, rows);
  ComPtr<IKSObject> object;
  hr = section->OpenObject(id, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  if (FAILED(hr = InitializeObject(nullptr, object.Get()))) return hr;
  if (!versionable_) return Error().Raise(E_UNEXPECTED);
  hr = versionable_->EndRevisionStep(userContext, workArea, revoke, reassign, true, submitReleaseContext, false,
                                     false, false);
  if (revoke && hr == KSEDM_E_CANNOTABORTNEWDRAFTVERSION) {
    Error().ClearErrorInfo();
    hr = S_OK;
  }
  if (FAILED(hr)) return FromVersionable(hr);
  if (!removed) return S_OK;
  // A revoked document that was never stored above the work area is gone from it: the caller's query of the
  // changed objects learns of it.
  bool older = true;
  if (FAILED(hr = versionable_->HasOlderVersions(&older))) return FromVersionable(hr);
  if (older) return S_OK;
  hr = removed->ForwardC(id);
  return FAILED(hr) ? Error().TakeOver(hr, removed) : S_OK;
}

}  // namespace edm
