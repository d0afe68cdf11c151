// The versionable part: what the revision operations read of the document, its workflow and its section, and the
// few object-layer calls they share.
#include "CKSVersionable.h"

#include "KsDocumentWorkFlowNames.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "KsVersionableNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr OLECHAR kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
// The object layer's mark of a revision that a workflow start began: the moment the workflow started.
constexpr OLECHAR kWorkflowStartMark[] = u"__WORKFLOW_START";

}  // namespace

HRESULT CKSVersionable::ReadWorkflowValue(const OLECHAR* name, VARIANT* value) {
  BStr path;
  HRESULT hr = KsPropertyPathOfText(Error(), kWorkflowSet, name, &path, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->GetAttribute(path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// A document whose workflow never set a status is released.
HRESULT CKSVersionable::ReadWorkflowStatus(LONG* status) {
  *status = kStatusReleased;
  VariantValue value;
  HRESULT hr = ReadWorkflowValue(u"_PET2_REMOTE_STATUS", value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_I4) *status = value.Get().lVal;
  return S_OK;
}

HRESULT CKSVersionable::ReadWorkflowText(const OLECHAR* name, BSTR* text) {
  *text = nullptr;
  VariantValue value;
  HRESULT hr = ReadWorkflowValue(name, value.Ptr());
  if (FAILED(hr)) return hr;
  *text = SysAllocString(value.Type() == VT_BSTR && value.Get().bstrVal ? value.Get().bstrVal : u"");
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// A configurable workflow's statuses carry their own bit in the fixed workflow's status.
HRESULT CKSVersionable::IsInConfigurableWorkflow(bool* configurable) {
  LONG status = 0;
  HRESULT hr = ReadWorkflowStatus(&status);
  *configurable = SUCCEEDED(hr) && (status & kWfConfigurable) != 0;
  return hr;
}

HRESULT CKSVersionable::DocumentDisplayName(BSTR* name) {
  *name = nullptr;
  HRESULT hr = PersistentObject()->GetDisplayName(name);
  if (SUCCEEDED(hr) && *name) return S_OK;
  Error().ClearErrorInfo();
  *name = SysAllocString(u"?");
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// The holder's full name from the user database; the account itself when it has none.
HRESULT CKSVersionable::HolderDisplayName(BSTR* holder) {
  *holder = nullptr;
  BStr account;
  HRESULT hr = GetPropertyString(kIdsUnderRevisionBy, &account);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSecurityContext3> names;
  if (SUCCEEDED(GetSection()->QueryInterface(IID_IKSSecurityContext3, reinterpret_cast<void**>(&names))) &&
      SUCCEEDED(names->GetFullUserName(account.Get(), holder)) && *holder) {
    return S_OK;
  }
  Error().ClearErrorInfo();
  *holder = account.Detach();
  return S_OK;
}

HRESULT CKSVersionable::RaiseNamed(HRESULT code, const OLECHAR* second) {
  BStr name;
  HRESULT hr = DocumentDisplayName(&name);
  if (FAILED(hr)) return hr;
  return Error().Raise(code, 0, name.Get(), second ? second : u"???");
}

HRESULT CKSVersionable::OtherWorkListRights(LONG* rights) {
  *rights = 0;
  ComPtr<IKSObject> root;
  HRESULT hr = GetSection()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObjectSecurity> security;
  if (FAILED(hr = Error().Ask(root.Get(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) return hr;
  hr = security->GetAccessMask(kKsOtherWorkListsSecurity, rights);
  return FAILED(hr) ? Error().TakeOver(hr, security.Get()) : S_OK;
}

HRESULT CKSVersionable::HasWorkflowStartMark(bool* marked) {
  *marked = false;
  VariantValue value;
  HRESULT hr = PersistentObject()->GetAttribute(BStr(kWorkflowStartMark).Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *marked = value.Type() == VT_DATE && value.Get().date != 0;
  return S_OK;
}

HRESULT CKSVersionable::SetWorkflowStartMark() {
  DATE now = 0;
  HRESULT hr = GetSection()->get_Moment(&now);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  VARIANT value;
  value.vt = VT_DATE;
  value.date = now;
  hr = PersistentObject()->SetAttribute(0, 2, BStr(kWorkflowStartMark).Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSVersionable::IsWorkIsolationMode(bool* isolated) {
  *isolated = false;
  ComPtr<IKSContext> context;
  HRESULT hr = GetSection()->get_Context(&context);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSContext2> modes;
  if (FAILED(hr = Error().Ask(context.Get(), IID_IKSContext2, modes.ReleaseAndGetAddressOf()))) return hr;
  VARIANT_BOOL mode = VARIANT_FALSE;
  if (FAILED(hr = modes->get_WorkIsolationMode(&mode))) return Error().TakeOver(hr, modes.Get());
  *isolated = mode != VARIANT_FALSE;
  return S_OK;
}

// Whether the object had a revision before the one in progress: it is present in the context one level above
// the section's, seen within the running transaction.
HRESULT CKSVersionable::HasOlderVersions(bool* older) {
  *older = false;
  ComPtr<IKSContext> current, parent;
  HRESULT hr = GetSection()->get_Context(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = current->get_ParentContext(&parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {  // the root: nothing lies above it
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
  ComPtr<IKSSection> above;
  if (FAILED(hr = GetSection()->CloneSectionInTransaction(parent.Get(), &above))) {
    return Error().TakeOver(hr, GetSection());
  }
  GUID id{};
  if (FAILED(hr = PersistentObject()->GetID(&id))) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObject> there;
  hr = above->OpenObject(id, &there);
  if (FAILED(hr)) {
    // Never stored above: the revision in progress is the object's first.
    Error().ClearErrorInfo();
    return S_OK;
  }
  LONG flags = 0;
  if (FAILED(hr = there->GetStateFlags(&flags))) return Error().TakeOver(hr, there.Get());
  constexpr LONG kNotPresent = 0x20;
  *older = !(flags & kNotPresent);
  return S_OK;
}

// Ends the revision as a change the object layer keeps for the engine's ordinary submit (option 0).
HRESULT CKSVersionable::EndRevisionKept(bool revoke) {
  ComPtr<IKSObject2> second;
  HRESULT hr = Error().Ask(PersistentObject(), IID_IKSObject2, second.ReleaseAndGetAddressOf());
  return FAILED(hr) ? hr : second->ProcessRevision(revoke ? 1 : 0, 0);
}

// Persistent objects are passed on as they are; a model object gives its bound persistent object.
HRESULT CKSVersionable::PersistentFace(IUnknown* any, IKSObject** object) {
  *object = nullptr;
  if (SUCCEEDED(any->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object))) && *object) return S_OK;
  ComPtr<IUnknown> bound;
  HRESULT hr = KsGetPersistentObjectOf(Error(), any, &bound);
  if (FAILED(hr)) return hr;
  return Error().Ask(bound.Get(), IID_IKSObject, object);
}

}  // namespace edm
