// The configurable workflow part: its making, interface routing and what it reads of the document.
#include "workflow/CKSDocumentConfigurableWorkflow.h"

#include "KsConfigurableWorkflowStatus.h"
#include "versionable/CKSVersionable.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmTexts.h"
#include "workflow/KsToDoPersons.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

namespace edm {

namespace {

constexpr UINT kIdsReleased = 6100;

}  // namespace

CKSDocumentConfigurableWorkflow::CKSDocumentConfigurableWorkflow(IUnknown* owner, IUnknown* module,
                                                                 CKSVersionable* versionable)
    : CKSWorkflowPart(owner, module, kIdsDocumentWorkFlowPropertySet, KSEDM_E_DOCUMENTNOTINITIALIZED),
      versionable_(versionable) {
  InitModelClass(IID_IKSDocumentConfigurableWorkflow, static_cast<IKSDocumentConfigurableWorkflow2*>(this));
}

HRESULT CKSDocumentConfigurableWorkflow::Create(CKSError& callerError, IUnknown* owner, IUnknown* module,
                                                CKSVersionable* versionable, CKSDocumentConfigurableWorkflow** part) {
  if (!part) return callerError.Raise(E_POINTER);
  *part = nullptr;
  if (!owner || !versionable) return callerError.Raise(E_INVALIDARG);
  *part = new (std::nothrow) CKSDocumentConfigurableWorkflow(owner, module, versionable);
  return *part ? S_OK : callerError.Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentConfigurableWorkflow::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is the document's: the part is a face of the document, not an object of its own.
  if (riid == IID_IDispatch || riid == IID_IKSDocumentConfigurableWorkflow ||
      riid == IID_IKSDocumentConfigurableWorkflow2) {
    *ppv = static_cast<IKSDocumentConfigurableWorkflow2*>(this);
  } else if (riid == IID_IPersistKSObject) {
    *ppv = static_cast<IPersistKSObject*>(this);
  } else if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) {
    return CKSBase::QueryInterface(riid, ppv);  // the part's failures are described by its own error object
  } else {
    return Owner()->QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- Helpers

HRESULT CKSDocumentConfigurableWorkflow::CheckOut(const void* out) {
  if (!out) return Error().Raise(E_POINTER);
  return Bound() ? S_OK : NotBound();
}

HRESULT CKSDocumentConfigurableWorkflow::ReadStatus(LONG* status) {
  *status = 0;
  return GetPropertyLong(kIdsWfStatus, status);
}

HRESULT CKSDocumentConfigurableWorkflow::ReadText(UINT nameId, BSTR* value) {
  HRESULT hr = CheckOut(value);
  if (FAILED(hr)) return hr;
  *value = nullptr;
  return GetPropertyString(nameId, value);
}

HRESULT CKSDocumentConfigurableWorkflow::WriteText(UINT nameId, const OLECHAR* value) {
  if (value) return PutPropertyString(nameId, value);
  VARIANT null;
  null.vt = VT_NULL;
  return PutProperty(nameId, &null);
}

HRESULT CKSDocumentConfigurableWorkflow::UserName(BSTR* user) {
  HRESULT hr = GetSection()->get_User(user);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSDocumentConfigurableWorkflow::NotInWorkflow() {
  BStr name;
  PersistentObject()->GetDisplayName(&name);
  return Error().Raise(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, 0, name.Get() ? name.Get() : u"?");
}

// A context in work isolation mode keeps revisions apart from the workflow. This server's contexts have no such mode
// (as the fixed workflow finds), so no document is seen in one and the check passes.
HRESULT CKSDocumentConfigurableWorkflow::CheckWorkIsolation() { return S_OK; }

HRESULT CKSDocumentConfigurableWorkflow::FromVersionable(HRESULT hr) {
  Error().AssignFrom(versionable_->Error());
  Error().Publish();
  return hr;
}

HRESULT CKSDocumentConfigurableWorkflow::Abandon(HRESULT hr) {
  if (GetSection()) GetSection()->Abort();  // nothing of a half-made change is kept
  return hr;
}

// ---- Reading

HRESULT CKSDocumentConfigurableWorkflow::GetCurrentState(IKSWorkflowState** state) {
  HRESULT hr = CheckOut(state);
  if (FAILED(hr)) return hr;
  *state = nullptr;
  LONG status = 0;
  if (FAILED(hr = ReadStatus(&status))) return hr;
  if (!KsConfigurableRunning(status)) return NotInWorkflow();
  VariantValue link;
  BStr item(kKsWorkflowStateAttribute);
  if (!item.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = PersistentObject()->GetAttributeEx(1, item.Get(), link.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (link.Type() != VT_BSTR || !link.Get().bstrVal) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  if (FAILED(hr = GetSection()->IdFromString(link.Get().bstrVal, &id))) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObject> object;
  if (FAILED(hr = GetSection()->OpenObject(id, &object))) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = object->GetTypedObject(&wrapper))) return Error().TakeOver(hr, object.Get());
  if (!wrapper) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(wrapper.Get(), IID_IKSWorkflowState, state);
}

HRESULT CKSDocumentConfigurableWorkflow::get_CurrentState(IDispatch** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_POINTER);
    *state = nullptr;
    return GetCurrentState(reinterpret_cast<IKSWorkflowState**>(state));
  });
}

HRESULT CKSDocumentConfigurableWorkflow::get_WorkflowDef(IDispatch** definition) {
  return Error().Guard([&] {
    if (!definition) return Error().Raise(E_POINTER);
    *definition = nullptr;
    ComPtr<IKSWorkflowState> state;
    HRESULT hr = GetCurrentState(&state);
    if (FAILED(hr)) return hr;
    hr = state->get_WorkflowDef(definition);
    return FAILED(hr) ? Error().TakeOver(hr, state.Get()) : hr;
  });
}

HRESULT CKSDocumentConfigurableWorkflow::get_StatusText(BSTR* text) {
  return Error().Guard([&] {
    HRESULT hr = ReadText(kIdsWfStatusText, text);
    if (FAILED(hr) || (*text && **text)) return hr;
    SysFreeString(*text);
    *text = nullptr;
    return KsLoadEdmString(Error(), kIdsReleased, text);
  });
}

HRESULT CKSDocumentConfigurableWorkflow::get_ToDoAction(BSTR* action) {
  return Error().Guard([&] { return ReadText(kIdsWfToDoAction, action); });
}

HRESULT CKSDocumentConfigurableWorkflow::get_ToDoPersons(VARIANT* persons) {
  return Error().Guard([&] {
    if (!persons) return Error().Raise(E_POINTER);
    VariantInit(persons);
    BStr list;
    HRESULT hr = ReadText(kIdsWfToDoPerson, &list);
    return FAILED(hr) ? hr : KsSplitToDoPersons(&Error(), list.Get(), persons);
  });
}

HRESULT CKSDocumentConfigurableWorkflow::get_Managers(VARIANT* managers) {
  return Error().Guard([&] {
    if (!managers) return Error().Raise(E_POINTER);
    VariantInit(managers);
    BStr list;
    HRESULT hr = ReadText(kIdsWfManager, &list);
    return FAILED(hr) ? hr : KsSplitToDoPersons(&Error(), list.Get(), managers);
  });
}

}  // namespace edm
