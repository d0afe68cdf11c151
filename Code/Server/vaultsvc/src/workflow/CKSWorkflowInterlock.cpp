#include "CKSWorkflowInterlock.h"

#include "privileges/KsConfigurationChange.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomObjectQuery.h>

#include <string_view>

namespace edm {

CKSWorkflowInterlock::CKSWorkflowInterlock(IUnknown* owner, IUnknown* module, bool isProjectInterlock)
    : CKSWorkflowPart(owner, module, static_cast<LONG>(kIdsInterlockPropertySet), KSEDM_E_WFINTERLOCKNOTINITIALIZED),
      isProjectInterlock_(isProjectInterlock) {
  InitModelClass(IID_IKSWorkflowInterlock, static_cast<IKSWorkflowInterlock*>(this));
}

HRESULT CKSWorkflowInterlock::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IKSWorkflowInterlock) {
    *ppv = static_cast<IKSWorkflowInterlock*>(this);
  } else if (riid == IID_IKSWFInterlockEvaluationResult) {
    *ppv = static_cast<IKSWFInterlockEvaluationResult*>(this);
  } else if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) {
    return CKSBase::QueryInterface(riid, ppv);  // the part's failures are described by its own error object
  } else {
    return Owner()->QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT CKSWorkflowInterlock::Bind(IUnknown* section, IUnknown* object) {
  resultCode_ = 0;
  resultObjects_.Reset();
  return InitPersist(section, object);
}

bool CKSWorkflowInterlock::IsValidSourceAndScope(bool isProjectInterlock, LONG source, LONG scope) {
  const bool sourceFits = isProjectInterlock ? (source == 0 || source == 1) : source == 2;
  if (!sourceFits || scope < 0 || scope > 3) return false;
  return (source == 0) == (scope == 0);
}

HRESULT CKSWorkflowInterlock::InitializeNew(const OLECHAR* name, IUnknown* owner) {
  if (!Bound()) return NotBound();
  HRESULT hr = PutPropertyBool(kIdsIsProjectInterlockProperty, isProjectInterlock_ ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  hr = AssignName(name, KSEDM_E_WFINTERLOCKALREADYEXISTS, kIdsInterlockBaseName, kIdsInterlockDisplayBaseName,
                  kKsInterlockOwnerLink, owner);
  if (FAILED(hr)) return hr;
  return isProjectInterlock_ ? SetSourceAndScope(0, 0) : SetSourceAndScope(2, 1);
}

// ---- Names

HRESULT CKSWorkflowInterlock::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

// An interlock is part of its project definition, the vault's configuration: each write of it needs the right to
// change the configuration, as the definition's own writes do.
HRESULT CKSWorkflowInterlock::put_Name(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckNameUniqueUnvalidated(PersistentObject(), 1, &kKsInterlockOwnerLink, name,
                                          KSEDM_E_WFINTERLOCKALREADYEXISTS);
  if (hr == KSEDM_E_WFINTERLOCKALREADYEXISTS) return Error().Raise(hr, 0, name);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = PersistentObject()->GetInternalName(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (current.View() == std::u16string_view(name)) return S_OK;
  hr = PersistentObject()->PutInternalName(name);
  if (FAILED(hr)) {
    GetSection()->Abort();  // nothing of a half-made change is kept
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSWorkflowInterlock::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSWorkflowInterlock::put_DisplayName(BSTR name) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  if (!name) return Error().Raise(E_POINTER);
  if (!*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = Rename(1, &kKsInterlockOwnerLink, name, KSEDM_E_WFINTERLOCKALREADYEXISTS, FALSE);
  // The clash is reported with the owner's name first; the message names only the clashing name.
  return hr == KSEDM_E_WFINTERLOCKALREADYEXISTS ? Error().Raise(hr, 0, name) : hr;
}

HRESULT CKSWorkflowInterlock::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// ---- Settings

HRESULT CKSWorkflowInterlock::get_Description(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsDescriptionProperty, text);
}

HRESULT CKSWorkflowInterlock::put_Description(BSTR text) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  return PutPropertyString(kIdsDescriptionProperty, text ? text : u"");
}

HRESULT CKSWorkflowInterlock::get_IsDocumentInterlock(LONG* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  if (!Bound()) return NotBound();
  *value = isProjectInterlock_ ? 0 : 1;
  return S_OK;
}

HRESULT CKSWorkflowInterlock::get_ProjectDefinition(IDispatch** definition) {
  if (!definition) return Error().Raise(E_POINTER);
  *definition = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> parent;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsInterlockOwnerLink, &parent);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = parent->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  // Handed out as the project definition's own interface, so a parent of another kind is no project definition.
  return Error().Ask(wrapper.Get(), kProjectDefinitionIid, definition);
}

HRESULT CKSWorkflowInterlock::get_SourceObjects(LONG* source) {
  if (!source) return Error().Raise(E_POINTER);
  *source = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsSourceObjectsProperty, source);
}

HRESULT CKSWorkflowInterlock::get_LogicalScope(LONG* scope) {
  if (!scope) return Error().Raise(E_POINTER);
  *scope = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(kIdsLogicalScopeProperty, scope);
}

HRESULT CKSWorkflowInterlock::SetSourceAndScope(LONG source, LONG scope) {
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, NotBoundError()); FAILED(checked)) return checked;
  if (!IsValidSourceAndScope(isProjectInterlock_, source, scope)) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyLong(kIdsSourceObjectsProperty, source);
  if (FAILED(hr)) return hr;
  return PutPropertyLong(kIdsLogicalScopeProperty, scope);
}

// ---- The last evaluation

HRESULT CKSWorkflowInterlock::GetResult(LONG* code, IUnknown** objects) {
  if (!code || !objects) return Error().Raise(E_POINTER);
  *code = 0;
  *objects = nullptr;
  if (!Bound()) return NotBound();
  *code = resultCode_;
  if (resultObjects_) *objects = ComPtr<IUnknown>(resultObjects_.Get()).Detach();
  return S_OK;
}

HRESULT CKSWorkflowInterlock::SetResult(LONG code, IUnknown* objects) {
  if (!Bound()) return NotBound();
  resultCode_ = code;
  resultObjects_.Reset();
  if (!objects) return S_OK;
  ComPtr<IKSObjectQuery> query;
  HRESULT hr = Error().Ask(objects, IID_IKSObjectQuery, query.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  resultObjects_ = std::move(query);
  return S_OK;
}

}  // namespace edm
