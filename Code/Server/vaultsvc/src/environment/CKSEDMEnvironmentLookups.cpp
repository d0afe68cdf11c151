// The look-ups of configuration objects by reference text: the section resolves the text to an object ID and opens
// the object, the object's typed wrapper (the model class or schema wrapper its class names) is made, and that is
// asked for the kind's interface. A text the section cannot resolve, an object marked deleted and an object of
// another kind all fail with the error of the step that refused them.
#include "environment/CKSEDMEnvironment.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "workflow/KsWorkflowIds.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

namespace {

bool IsEmpty(BSTR text) { return !text || !*text; }

constexpr LONG kMarkedDeleted = 0x20;

}  // namespace

HRESULT CKSEDMEnvironment::OpenByReference(BSTR id, REFIID iid, IDispatch** out) {
  *out = nullptr;
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  if (!id) return Error().Raise(E_INVALIDARG);
  GUID objectId{};
  HRESULT hr = section->IdFromString(id, &objectId);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = section->OpenObject(objectId, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  LONG flags = 0;
  hr = object->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (flags & kMarkedDeleted) return Error().Raise(kObjectWasDeleted);
  ComPtr<IDispatch> typed;
  hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (!typed) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(typed.Get(), iid, reinterpret_cast<void**>(out));
}

#define KS_LOOKUP_NEEDING_META_STORE(Method, Iid)                      \
  HRESULT CKSEDMEnvironment::Method(BSTR id, IDispatch** out) {         \
    if (out) *out = nullptr;                                            \
    if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;            \
    if (!out) return Error().Raise(E_INVALIDARG);                       \
    return OpenByReference(id, Iid, out);                               \
  }

KS_LOOKUP_NEEDING_META_STORE(GetDocumentTypeByID, kKsDocumentTypeIid)
KS_LOOKUP_NEEDING_META_STORE(GetPropertySetByID, IID_IKSPropertySet)
KS_LOOKUP_NEEDING_META_STORE(GetComRefByID, IID_IKSComRef)
KS_LOOKUP_NEEDING_META_STORE(GetExtensionMappingByID, kKsExtensionMappingIid)
KS_LOOKUP_NEEDING_META_STORE(GetNavigationViewByID, kKsNavigationViewIid)
KS_LOOKUP_NEEDING_META_STORE(GetStoredPropertyDefCollectionByID, kKsStoredPropertyDefCollectionIid)
KS_LOOKUP_NEEDING_META_STORE(GetWorkPackageTemplateByID, kKsWorkPackageTemplateIid)
KS_LOOKUP_NEEDING_META_STORE(GetDocRefTypeByID, kKsDocRefTypeIid)
KS_LOOKUP_NEEDING_META_STORE(GetLookupListByID, IID_IKSLookupList)
KS_LOOKUP_NEEDING_META_STORE(GetWorkflowDefByID, IID_IKSWorkflowDef)
KS_LOOKUP_NEEDING_META_STORE(GetProjectDefinitionByID, kProjectDefinitionIid)

#undef KS_LOOKUP_NEEDING_META_STORE

// A user-interface extension is a COM reference as a logic extension is: the same look-up.
HRESULT CKSEDMEnvironment::GetUIExtensionByID(BSTR id, IDispatch** comRef) { return GetComRefByID(id, comRef); }

HRESULT CKSEDMEnvironment::GetStoredSearchQueryByID(BSTR id, IDispatch** query) {
  if (query) *query = nullptr;
  if (!id || !query) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  return OpenByReference(id, kKsStoredSearchQueryIid, query);
}

// Reports are looked up in the environment's section without its meta store: an environment bound by
// InitializeObject alone finds them too.
HRESULT CKSEDMEnvironment::GetReportByID(BSTR id, IDispatch** report) {
  if (!report) return Error().Raise(E_POINTER);
  *report = nullptr;
  if (IsEmpty(id)) return Error().Raise(E_INVALIDARG);
  return OpenByReference(id, kKsReportIid, report);
}

HRESULT CKSEDMEnvironment::GetGlobalSearchQueryByID(BSTR id, IDispatch** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  if (IsEmpty(id)) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  return OpenByReference(id, kKsGlobalSearchQueryIid, query);
}

HRESULT CKSEDMEnvironment::GetFolderTypeByID(BSTR id, IDispatch** type) {
  if (!type) return Error().Raise(E_POINTER);
  *type = nullptr;
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  return OpenByReference(id, kFolderTypeIid, type);
}

HRESULT CKSEDMEnvironment::GetStoredFolderSearchQueryByID(BSTR id, IDispatch** query) {
  if (!query) return Error().Raise(E_POINTER);
  *query = nullptr;
  if (!id) return Error().Raise(E_INVALIDARG);
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  return OpenByReference(id, kKsStoredFolderSearchQueryIid, query);
}

}  // namespace edm
