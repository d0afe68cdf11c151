// The versionable part: what the revision operations read of the document, its workflow and its section, and the
// few object-layer calls they share.
#include "versionable/CKSVersionable.h"

#include "workflow/KsDocumentWorkFlowNames.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "KsVersionableNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
// The object layer's mark of a revision that a workflow start began: the moment the workflow started.
constexpr OLECHAR kWorkflowStartMark[] = u"__WORKFLOW_START";
// The state flag of an object that is not present in the context it is seen in.
constexpr LONG kNotPresentFlag = 0x20;
// The link of a document reference, from the source document to the destination.
constexpr const GUID& kKsDocumentReferenceLink = kKsWorkflowStateLink;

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
  ComPtr<IKSSection> above;
  HRESULT hr = ParentContextSection(&above);
  if (FAILED(hr) || !above) return hr;
  GUID id{};
  if (FAILED(hr = PersistentObject()->GetID(&id))) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObject> there;
  if (FAILED(above->OpenObject(id, &there))) {  // never stored above: the revision is the object's first
    Error().ClearErrorInfo();
    return S_OK;
  }
  LONG flags = 0;
  if (FAILED(hr = there->GetStateFlags(&flags))) return Error().TakeOver(hr, there.Get());
  *older = !(flags & kNotPresentFlag);
  return S_OK;
}

// The documents this document's references lead to must exist in the context a submit goes to: filed there by
// their containment link. Each one that is not counts as missing.
HRESULT CKSVersionable::CheckReferencesInParentContext() {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = PersistentObject()->EnumChildren(kKsDocumentReferenceLink, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  std::vector<GUID> targets;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) break;
    if (std::find(targets.begin(), targets.end(), record.childId) == targets.end()) targets.push_back(record.childId);
  }
  if (targets.empty()) return S_OK;
  ComPtr<IKSSection> above;
  if (FAILED(hr = ParentContextSection(&above))) return hr;
  LONG missing = 0;
  for (const GUID& target : targets) {
    bool held = false;
    if (above && FAILED(hr = IsFiledIn(above.Get(), target, &held))) return hr;
    if (!held) ++missing;
  }
  if (!missing) return S_OK;
  BStr name;
  if (FAILED(hr = DocumentDisplayName(&name))) return hr;
  return Error().Raise(KSEDM_E_CANNOTENDDRAFT, 0, name.Get(), missing);
}

HRESULT CKSVersionable::ParentContextSection(IKSSection** section) {
  *section = nullptr;
  ComPtr<IKSContext> current, parent;
  HRESULT hr = GetSection()->get_Context(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = current->get_ParentContext(&parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {  // the root: nothing lies above it
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
  hr = GetSection()->CloneSectionInTransaction(parent.Get(), section);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// Whether the object id is present in section's context and filed there by its containment link.
HRESULT CKSVersionable::IsFiledIn(IKSSection* section, REFGUID id, bool* filed) {
  *filed = false;
  ComPtr<IKSObject> object;
  HRESULT hr = section->OpenObject(id, &object);
  if (FAILED(hr)) {  // never stored there
    Error().ClearErrorInfo();
    return S_OK;
  }
  LONG flags = 0;
  if (FAILED(hr = object->GetStateFlags(&flags))) return Error().TakeOver(hr, object.Get());
  if (flags & kNotPresentFlag) return S_OK;
  ComPtr<IKSObject> folder;
  hr = object->GetUniqueParent(kKsDocumentContainmentLink, &folder);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  *filed = true;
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
