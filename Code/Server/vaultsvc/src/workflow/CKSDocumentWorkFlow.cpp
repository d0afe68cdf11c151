#include "workflow/CKSDocumentWorkFlow.h"

#include "workflow/KsDocumentWorkFlowNames.h"
#include "versionable/CKSVersionable.h"
#include "KsPropertyNames.h"
#include "edm/KsWorkflowStatusText.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

namespace edm {

namespace {

constexpr OLECHAR kDocumentTypeSet[] = u"KSDocumentTypePropertySet";

}  // namespace

CKSDocumentWorkFlow::CKSDocumentWorkFlow(IUnknown* owner, IUnknown* module, CKSVersionable* versionable)
    : CKSWorkflowPart(owner, module, kIdsDocumentWorkFlowPropertySet, KSEDM_E_DOCUMENTNOTINITIALIZED),
      versionable_(versionable) {
  InitModelClass(IID_IKSDocumentWorkFlow2, static_cast<IKSDocumentWorkFlow4*>(this));
}

HRESULT CKSDocumentWorkFlow::Create(CKSError& callerError, IUnknown* owner, IUnknown* module,
                                    CKSVersionable* versionable, CKSDocumentWorkFlow** part) {
  if (!part) return callerError.Raise(E_POINTER);
  *part = nullptr;
  if (!owner || !versionable) return callerError.Raise(E_INVALIDARG);
  *part = new (std::nothrow) CKSDocumentWorkFlow(owner, module, versionable);
  return *part ? S_OK : callerError.Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentWorkFlow::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IKSDocumentWorkFlow ||
      riid == IID_IKSDocumentWorkFlow2 || riid == IID_IKSDocumentWorkFlow3 || riid == IID_IKSDocumentWorkFlow4) {
    *ppv = static_cast<IKSDocumentWorkFlow4*>(this);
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

HRESULT CKSDocumentWorkFlow::CheckOut(const void* out) {
  if (!out) return Error().Raise(E_POINTER);
  return Bound() ? S_OK : NotBound();
}

HRESULT CKSDocumentWorkFlow::ReadText(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(nameId, value);
}

HRESULT CKSDocumentWorkFlow::WriteText(UINT nameId, const OLECHAR* value) {
  if (value) return PutPropertyString(nameId, value);
  VARIANT null;
  null.vt = VT_NULL;
  return PutProperty(nameId, &null);
}

HRESULT CKSDocumentWorkFlow::UserName(BSTR* user) {
  HRESULT hr = GetSection()->get_User(user);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// The document's name for messages; "?" when it cannot be read.
HRESULT CKSDocumentWorkFlow::DocumentName(BSTR* name) {
  *name = nullptr;
  if (FAILED(PersistentObject()->GetDisplayName(name)) || !*name) {
    SysFreeString(*name);
    *name = SysAllocString(u"?");
  }
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// A working-copy context is a context in work isolation mode. This server's contexts have no such mode (a user's
// own context below a work area is where a revision's working copy lives, and the workflow runs there), so no
// document is seen in one.
HRESULT CKSDocumentWorkFlow::InWorkingCopyContext(bool* inWC) {
  *inWC = false;
  return S_OK;
}

// A 32-bit property of the document's type; 0 when the document has no type or the value is not set.
HRESULT CKSDocumentWorkFlow::ReadDocumentTypeLong(const OLECHAR* name, LONG* value) {
  *value = 0;
  ComPtr<IUnknown> type;
  HRESULT hr = versionable_->GetDocumentType(&type);
  if (FAILED(hr)) {
    Error().AssignFrom(versionable_->Error());
    return Error().Publish(), hr;
  }
  if (!type) return S_OK;
  ComPtr<IKSExtendedObject> typeObject;
  if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject, typeObject.ReleaseAndGetAddressOf()))) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), kDocumentTypeSet, name, &path, nullptr, nullptr))) return hr;
  VariantValue read;
  hr = typeObject->GetAttribute(path.Get(), read.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, typeObject.Get());
  if (read.Type() == VT_I4) *value = read.Get().lVal;
  return S_OK;
}

// The revision for a log entry: the document's revision number when its type has a revision number system, else
// none (null).
HRESULT CKSDocumentWorkFlow::RevisionText(BSTR* revision) {
  *revision = nullptr;
  LONG system = 0;
  HRESULT hr = ReadDocumentTypeLong(u"_PET2_LOCAL_VNSYSTEM", &system);
  if (FAILED(hr) || !system) return hr;
  hr = versionable_->get_VersionNr(revision);
  if (FAILED(hr)) {
    Error().AssignFrom(versionable_->Error());
    Error().Publish();
  }
  return hr;
}

HRESULT CKSDocumentWorkFlow::RightGranted(const OLECHAR* privilege, bool raise, bool* granted) {
  *granted = false;
  if (raise) {
    HRESULT hr = CheckPrivilege(privilege, 0, E_ACCESSDENIED);
    if (FAILED(hr)) return hr;
    *granted = true;
    return S_OK;
  }
  int yes = 0;
  HRESULT hr = IsPrivilegeGranted(privilege, 0, &yes);
  if (FAILED(hr)) return hr;
  *granted = yes != 0;
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::Abandon(HRESULT hr) {
  if (GetSection()) GetSection()->Abort();  // nothing of a half-made step is kept
  return hr;
}

// ---- Reading

HRESULT CKSDocumentWorkFlow::get_Status(LONG* status) {
  HRESULT hr = CheckOut(status);
  if (FAILED(hr)) return hr;
  *status = 0;
  if (FAILED(hr = GetPropertyLong(kIdsWfStatus, status))) return hr;
  if (*status == 0) *status = kWfReleased;
  return S_OK;
}

HRESULT CKSDocumentWorkFlow::get_ToDoAction(BSTR* action) {
  HRESULT hr = ReadText(kIdsWfToDoAction, action);
  if (FAILED(hr) || *action) return hr;
  *action = SysAllocString(u"");
  return *action ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentWorkFlow::get_ToDoPerson(BSTR* person) { return ReadText(kIdsWfToDoPerson, person); }
HRESULT CKSDocumentWorkFlow::get_Manager(BSTR* person) { return ReadText(kIdsWfManager, person); }
HRESULT CKSDocumentWorkFlow::get_Comment(BSTR* comment) { return ReadText(kIdsWfComment, comment); }

HRESULT CKSDocumentWorkFlow::get_StatusText(BSTR* text) {
  HRESULT hr = ReadText(kIdsWfStatusText, text);
  if (FAILED(hr) || SysStringLen(*text)) return hr;
  SysFreeString(*text);
  *text = nullptr;
  return KsGetWorkflowStatusText(Error(), kWfReleased, true, 0, text);
}

HRESULT CKSDocumentWorkFlow::get_AllowedActions(LONG* actions) { return ComputeAllowedActions(actions, false); }

// Only a status that lets the manager or dispatcher choose the next person may have its to-do person changed.
HRESULT CKSDocumentWorkFlow::get_CanChangeToDoPerson(VARIANT_BOOL* allowed) {
  HRESULT hr = CheckOut(allowed);
  if (FAILED(hr)) return hr;
  *allowed = VARIANT_FALSE;
  LONG status = 0;
  if (FAILED(hr = get_Status(&status))) return hr;
  pendingToDoCheck_ = false;
  const bool fixed = status == kWfInitiated || status == kWfRefused || status == kWfSubmitted ||
                     status == kWfRejected || status == kWfApproved;
  *allowed = fixed ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// ---- Not in this server yet: the user lists come with the user database's listing of vault users.

HRESULT CKSDocumentWorkFlow::Reserved21() { return Error().Raise(E_NOTIMPL); }

}  // namespace edm
