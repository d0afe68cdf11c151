// The model base's single-property operations on other objects and its table views.
#include "edm/CKSEDMBase.h"
#include "KsLevelIcons.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsTableViews.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr OLECHAR kActiveStatusProperty[] = u"ICProjectCopyPropertySet._ACTIVESTATUS";
constexpr OLECHAR kWorkflowProjectProperty[] = u"__WORKFLOW_PROJECT";
// The workflow project is written on the object itself (own flag 1) at effectivity 3.
constexpr LONG kOwnObject = 1;
constexpr LONG kWorkflowProjectEffectivity = 3;

}  // namespace

HRESULT CKSEDMBase::QueryTableView(IUnknown* query, IUnknown* columns, LONG sort, LONG contextMode,
                                   IKSTableViewROCollection** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSTableViewROCollection> created;
  HRESULT hr = KsGetTableViewCollection(this, GetSection(), &created);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionWrite> filling;
  hr = Error().Ask(created.Get(), IID_IKSTableViewCollectionWrite, &filling);
  if (FAILED(hr)) return hr;
  hr = filling->Fill(query, columns, sort);
  if (FAILED(hr)) return Error().TakeOver(hr, filling.Get());
  if (contextMode) {
    ComPtr<IKSContextTableViewCollection> contexts;
    hr = Error().Ask(created.Get(), IID_IKSContextTableViewCollection, &contexts);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(contexts->put_ContextMode(1), contexts.Get());
    if (FAILED(hr)) return hr;
  }
  *view = created.Detach();
  return S_OK;
}

HRESULT CKSEDMBase::GetProjectCopyActiveStatus(IUnknown* object, LONG* status) {
  if (!status) return Error().Raise(E_POINTER);
  *status = 0;
  if (!object) return Error().Raise(E_POINTER);
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr name(kActiveStatusProperty);
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  VariantValue value;
  hr = extended->GetAttribute(name, value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  if (value.Type() == VT_NULL) return S_OK;
  if (value.Type() != VT_I4) return Error().Raise(E_UNEXPECTED);
  *status = value.Get().lVal;
  return S_OK;
}

HRESULT CKSEDMBase::SetWorkflowProject(IUnknown* object, IUnknown* section, REFGUID projectId) {
  if (!object || !section) return Error().Raise(E_POINTER);
  ComPtr<IKSExtendedObject> extended;
  ComPtr<IKSSection> ks;
  HRESULT hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (SUCCEEDED(hr)) hr = Error().Ask(section, IID_IKSSection, &ks);
  if (FAILED(hr)) return hr;
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  if (projectId != GUID{}) {
    BStr text;
    hr = ks->IdToString(projectId, &text);
    if (FAILED(hr)) return Error().TakeOver(hr, ks.Get());
    value = VariantValue(text.Get());
    if (value.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  }
  BStr name(kWorkflowProjectProperty);
  if (!name.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = extended->SetAttribute(kOwnObject, kWorkflowProjectEffectivity, name, value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, extended.Get()) : hr;
}

HRESULT CKSEDMBase::IsSameObject(IUnknown* section, IKSContext* context, LONG* same) {
  if (!same) return Error().Raise(E_POINTER);
  *same = 0;
  if (!section) return Error().Raise(E_POINTER);
  ComPtr<IKSSection> ks;
  HRESULT hr = Error().Ask(section, IID_IKSSection, &ks);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> current;
  if (!context) {
    hr = ks->get_Context(&current);
    if (FAILED(hr)) return Error().TakeOver(hr, ks.Get());
    context = current.Get();
  }
  BStr user;
  hr = ks->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, ks.Get());
  BStr name;
  hr = context->get_Name(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, context);
  *same = CvIEquals(user.View(), name.View()) ? 1 : 0;
  return S_OK;
}

HRESULT CKSEDMBase::ApplyLevelIconIndex(IUnknown* section, IUnknown* level, LONG icon) {
  return KsApplyLevelIconIndex(Error(), section, level, icon);
}

}  // namespace edm
