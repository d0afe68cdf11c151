#include "workpackage/KsSubWorkAreaRule.h"

#include "edm/CKSEDMBase.h"
#include "worktemplate/KsWorkTemplateMakers.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr LONG kEndState = 3;

HRESULT RootState(CKSError& error, IUnknown* module, IKSSection* section, IKSWorkPackageState** state) {
  *state = nullptr;
  if (!section) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSObject> root;
  HRESULT hr = section->get_RootObject(&root);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  return KsBindWorkPackageState(error, module, root.Get(), state);
}

}  // namespace

// The context's persistent object is the work package's.
HRESULT KsGetWorkAreaState(CKSError& error, IUnknown* module, IUnknown* context, IKSWorkPackageState** state) {
  *state = nullptr;
  ComPtr<IUnknown> object;
  HRESULT hr = KsGetPersistentObjectOf(error, context, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> workArea, current;
  if (FAILED(hr = error.Ask(object.Get(), IID_IKSObject, workArea.ReleaseAndGetAddressOf()))) return hr;
  hr = workArea->GetUniqueChild(kKsLinkWorkPackageCurrentState, &current);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    error.ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return error.TakeOver(hr, workArea.Get());
  return KsBindWorkPackageState(error, module, current.Get(), state);
}

HRESULT KsGetVaultSubWorkAreaSwitch(CKSError& error, IUnknown* module, IKSSection* section, VARIANT_BOOL* on) {
  if (!on) return error.Raise(E_POINTER);
  *on = VARIANT_FALSE;
  ComPtr<IKSWorkPackageState> state;
  HRESULT hr = RootState(error, module, section, &state);
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(state->get_RequireChangeThroughSubWP(on), state.Get());
}

HRESULT KsPutVaultSubWorkAreaSwitch(CKSError& error, IUnknown* module, IKSSection* section, VARIANT_BOOL on) {
  ComPtr<IKSWorkPackageState> state;
  HRESULT hr = RootState(error, module, section, &state);
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(state->put_RequireChangeThroughSubWP(on), state.Get());
}

HRESULT KsCheckSubWorkAreaRule(CKSError& error, IUnknown* module, IKSSection* section, const KsSectionWorkArea& area,
                               bool checkActive, bool checkSwitch) {
  VARIANT_BOOL on = VARIANT_FALSE;
  HRESULT hr = S_OK;
  if (area.mainArea) {
    if (checkSwitch) hr = KsGetVaultSubWorkAreaSwitch(error, module, section, &on);
  } else {
    ComPtr<IKSWorkPackageState> state;
    if (FAILED(hr = KsGetWorkAreaState(error, module, area.context.Get(), &state)) || !state) return hr;
    LONG kind = 0;
    if (checkActive && FAILED(hr = error.TakeOverFailure(state->get_Kind(&kind), state.Get()))) return hr;
    if (checkActive && kind == kEndState) return error.Raise(KSEDM_E_WORKPACKAGENOTACTIVE);
    if (checkSwitch) hr = error.TakeOverFailure(state->get_RequireChangeThroughSubWP(&on), state.Get());
  }
  if (FAILED(hr)) return hr;
  return on ? error.Raise(KSEDM_E_USESUBWORKPACKAGE) : S_OK;
}

HRESULT KsCheckWorkAreaAllowsCreate(CKSEDMBase& caller, IUnknown* target, IUnknown* placed, LONG flags, bool isNew,
                                    KsSectionWorkArea* found) {
  KsSectionWorkArea own;
  KsSectionWorkArea& area = found ? *found : own;
  HRESULT hr = KsFindSectionWorkArea(caller.Error(), caller.GetSection(), &area);
  if (SUCCEEDED(hr)) {
    hr = KsCheckSubWorkAreaRule(caller.Error(), caller.Module(), caller.GetSection(), area, isNew, true);
  }
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> governing(target);
  if (!area.mainArea && FAILED(hr = KsGetPersistentObjectOf(caller.Error(), area.context.Get(), &governing))) {
    return hr;
  }
  if (!governing) return S_OK;
  return caller.CheckPrivilegeInContext(governing.Get(), u"_DOCUMENT_TYPE_CREATE", flags, placed, E_ACCESSDENIED);
}

}  // namespace edm
