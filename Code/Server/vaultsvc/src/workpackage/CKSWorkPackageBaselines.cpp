// The baselines a work package keeps: named moments of the vault below the package's object, made on request or by
// a transition that asks for them (see the state change), listed and opened by reference.
#include "CKSWorkPackage.h"

#include "baseline/KsBaselineCreation.h"
#include "KsModelIds.h"
#include "worktemplate/KsWorkTemplateQueries.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsBaseline.h>

#include <string>

namespace edm {

namespace {

constexpr UINT kIdsBaselinePropertySet = 1202;  // "KSBaselinePropertySet"
// A transition's own baseline is dated just before the change it records (one millisecond, in days).
constexpr DATE kBackdate = 1.1574074074074074e-8;

}  // namespace

HRESULT CKSWorkPackage::get_Baselines(IDispatch** baselines) {
  return Error().Guard([&] {
    if (!baselines) return Error().Raise(E_INVALIDARG);
    *baselines = nullptr;
    if (!context_) return NotBound();
    ComPtr<IKSTableViewCollection> collection;
    HRESULT hr = KsOwnedCollection(*this, kKsBaselinesLink, GUID_NULL, IID_IKSBaseline, kIdsBaselinePropertySet,
                                   &collection);
    if (FAILED(hr)) return hr;
    *baselines = collection.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackage::NewBaseline(IDispatch** baseline) {
  return Error().Guard([&] {
    if (!baseline) return Error().Raise(E_INVALIDARG);
    *baseline = nullptr;
    if (!context_) return NotBound();
    ComPtr<IKSBaseline> made;
    HRESULT hr = CreateBaseline(Object(), nullptr, false, &made);
    if (FAILED(hr)) return hr;
    *baseline = made.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackage::GetBaseline(BSTR reference, IDispatch** baseline) {
  return Error().Guard([&] {
    if (!baseline) return Error().Raise(E_INVALIDARG);
    *baseline = nullptr;
    if (!context_) return NotBound();
    if (!reference) return Error().Raise(E_INVALIDARG);
    return KsOpenModelObject(*this, reference, IID_IKSBaseline, reinterpret_cast<void**>(baseline));
  });
}

HRESULT CKSWorkPackage::CreateBaseline(IKSObject* keeper, const OLECHAR* name, bool backdate, IKSBaseline** baseline) {
  DATE moment = 0;
  HRESULT hr = GetSection()->get_Moment(&moment);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (backdate) moment -= kBackdate;
  return KsCreateBaseline(*this, GetSection(), keeper, moment, name, baseline);
}

HRESULT CKSWorkPackage::CreateNamedBaseline(IKSObject* keeper, const OLECHAR* transitionName,
                                            const OLECHAR* workPackageName, bool backdate, IKSBaseline** baseline) {
  std::u16string name = workPackageName ? workPackageName : u"";
  name += u" - ";
  name += transitionName ? transitionName : u"";
  return CreateBaseline(keeper, name.c_str(), backdate, baseline);
}

HRESULT CKSWorkPackage::MakeTransitionBaselines(IKSObject* transition, bool own, bool parent, IDispatch** baseline,
                                                IDispatch** targetBaseline) {
  if (!own && !parent) return S_OK;
  BStr transitionName, packageName;
  HRESULT hr = transition->GetDisplayName(&transitionName);
  if (FAILED(hr)) return Error().TakeOver(hr, transition);
  if (FAILED(hr = context_->get_DisplayName(&packageName))) return Error().TakeOver(hr, context_.Get());
  ComPtr<IKSBaseline> made;
  if (own) {
    hr = CreateNamedBaseline(Object(), transitionName.Get(), packageName.Get(), true, &made);
    if (FAILED(hr)) return hr;
    *baseline = made.Detach();
  }
  if (parent) {
    ComPtr<IKSContext> parentContext;
    if (FAILED(hr = context_->get_ParentContext(&parentContext))) return Error().TakeOver(hr, context_.Get());
    ComPtr<IUnknown> parentObject;
    if (FAILED(hr = KsGetPersistentObjectOf(Error(), parentContext.Get(), &parentObject))) return hr;
    ComPtr<IKSObject> keeper;
    if (FAILED(hr = Error().Ask(parentObject.Get(), IID_IKSObject, keeper.ReleaseAndGetAddressOf()))) return hr;
    hr = CreateNamedBaseline(keeper.Get(), transitionName.Get(), packageName.Get(), false, &made);
    if (FAILED(hr)) return hr;
    *targetBaseline = made.Detach();
  }
  return S_OK;
}

}  // namespace edm
