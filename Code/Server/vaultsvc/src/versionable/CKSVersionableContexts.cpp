// The versionable part: where the document lives among the vault's contexts, and following a change of context.
#include "versionable/CKSVersionable.h"

#include "workpackage/KsWorkPackageMakers.h"
#include "versionable/KsContextPaths.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"
#include "KsPropertyNames.h"
#include "versionable/KsSectionWorkArea.h"
#include "KsVersionableNames.h"
#include "edm/KsWorkflowStatusText.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

// The fixed document workflow's status property and status text, and the statuses ContextChanged keeps.
constexpr OLECHAR kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
constexpr OLECHAR kWorkflowStatus[] = u"_PET2_REMOTE_STATUS";
constexpr OLECHAR kWorkflowStatusText[] = u"_PET2_REMOTE_STATUSTEXT";
constexpr LONG kStatusReleased = 1;
constexpr LONG kStatusQuickChange = 512;
constexpr LONG kStatusUnchanged = 1024;
constexpr LONG kStatusRetired = 2048;
// The document type's revision separator.
constexpr OLECHAR kDocumentTypeSet[] = u"KSDocumentTypePropertySet";
constexpr OLECHAR kVersionSeparator[] = u"_PET2_LOCAL_VERSIONSEPARATOR";

bool IsUnset(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

}  // namespace

HRESULT CKSVersionable::FindWorkArea(KsSectionWorkArea* area) {
  return KsFindSectionWorkArea(Error(), GetSection(), area);
}

// ---- Work areas

HRESULT CKSVersionable::get_IsInWorkArea(VARIANT_BOOL* inWorkArea) {
  HRESULT hr = CheckCall(inWorkArea);
  if (FAILED(hr)) return hr;
  *inWorkArea = VARIANT_FALSE;
  VariantValue value;
  if (FAILED(hr = GetProperty(kIdsWorkPackage, value.Ptr()))) return hr;
  *inWorkArea = IsUnset(value.Get()) ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSVersionable::get_WorkAreaName(BSTR* name) {
  HRESULT hr = CheckCall(name);
  if (FAILED(hr)) return hr;
  *name = nullptr;
  VariantValue value;
  if (FAILED(hr = GetProperty(kIdsWorkPackage, value.Ptr()))) return hr;
  if (IsUnset(value.Get())) return KsLoadEdmString(Error(), kIdsMainArea, name);
  if (value.Type() != VT_BSTR) return Error().Raise(E_FAIL);
  VARIANT out;
  value.Detach(&out);
  *name = out.bstrVal;
  return S_OK;
}

HRESULT CKSVersionable::GetDocumentContextId(GUID* id) {
  if (!id) return Error().Raise(E_POINTER);
  if (!Bound()) return NotBound();
  BStr path;
  VARIANT_BOOL underRevision = VARIANT_FALSE;
  HRESULT hr = GetPropertyString(kIdsContextPath, &path);
  if (SUCCEEDED(hr)) hr = GetPropertyBool(kIdsIsUnderRevision, &underRevision);
  if (FAILED(hr)) return hr;
  std::u16string_view view = path.View();
  size_t last = KsLastPathSeparator(view);
  if (last == std::u16string_view::npos) return Error().Raise(E_UNEXPECTED);
  if (underRevision) {
    // The last element is the user context of the working copy; the document lives in the one above.
    view = view.substr(0, last);
    last = KsLastPathSeparator(view);
    if (last == std::u16string_view::npos) return Error().Raise(E_UNEXPECTED);
  }
  hr = KsParseContextId(view.substr(last + 1), id);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSVersionable::get_IsInCurrentWorkArea(VARIANT_BOOL* inCurrent) {
  HRESULT hr = CheckCall(inCurrent);
  if (FAILED(hr)) return hr;
  *inCurrent = VARIANT_FALSE;
  VARIANT_BOOL inWorkArea = VARIANT_FALSE;
  if (FAILED(hr = get_IsInWorkArea(&inWorkArea))) return hr;
  KsSectionWorkArea area;
  if (FAILED(hr = FindWorkArea(&area))) return hr;
  if (!inWorkArea) {
    *inCurrent = area.mainArea ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  GUID documentContext{};
  if (FAILED(hr = GetDocumentContextId(&documentContext))) return hr;
  BStr idText;
  if (FAILED(hr = area.context->get_ID(&idText))) return Error().TakeOver(hr, area.context.Get());
  GUID sectionContext{};
  hr = GetSection()->IdFromString(idText.Get(), &sectionContext);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  *inCurrent = documentContext == sectionContext ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSVersionable::get_IsInSubContext(VARIANT_BOOL* inSubContext) {
  HRESULT hr = CheckCall(inSubContext);
  if (FAILED(hr)) return hr;
  *inSubContext = VARIANT_FALSE;
  BStr path;
  VARIANT_BOOL underRevision = VARIANT_FALSE;
  hr = GetPropertyString(kIdsContextPath, &path);
  if (SUCCEEDED(hr)) hr = GetPropertyBool(kIdsIsUnderRevision, &underRevision);
  if (FAILED(hr)) return hr;
  // How deep the document lives: the length of its context path, less its working copy's user context.
  size_t documentMeasure = path.View().size();
  if (underRevision) {
    documentMeasure = KsLastPathSeparator(path.View());
    if (documentMeasure == std::u16string_view::npos) return Error().Raise(E_UNEXPECTED);
  }
  if (documentMeasure < 2) return S_OK;
  BStr current;
  if (FAILED(hr = GetSection()->get_ContextPath(&current))) return Error().TakeOver(hr, GetSection());
  KsSectionWorkArea area;
  if (FAILED(hr = FindWorkArea(&area))) return hr;
  size_t sectionMeasure = current.View().size();
  if (area.userContext) {
    sectionMeasure = KsLastPathSeparator(current.View());
    if (sectionMeasure == std::u16string_view::npos) return Error().Raise(E_UNEXPECTED);
  }
  *inSubContext = sectionMeasure < documentMeasure ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSVersionable::OpenContextById(REFGUID id, IKSContext** context) {
  ComPtr<IKSObject> object;
  HRESULT hr = GetSection()->OpenObject(id, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> typed;
  hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (!typed) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(typed.Get(), IID_IKSContext, context);
}

// The work package of a work area is its context's host; a context for which no host is defined gets a work
// package built over it, as the repository builds one over any context.
HRESULT CKSVersionable::get_WorkArea(IDispatch** workArea) {
  HRESULT hr = CheckCall(workArea);
  if (FAILED(hr)) return hr;
  *workArea = nullptr;
  VARIANT_BOOL inWorkArea = VARIANT_FALSE;
  if (FAILED(hr = get_IsInWorkArea(&inWorkArea))) return hr;
  if (!inWorkArea) return S_OK;
  GUID id{};
  if (FAILED(hr = GetDocumentContextId(&id))) return hr;
  ComPtr<IKSContext> context;
  if (FAILED(hr = OpenContextById(id, &context))) return hr;
  ComPtr<IDispatch> host;
  hr = context->get_ContextHost(&host);
  if (hr == KSOM_E_NOCONTEXTHOSTDEFINED || (SUCCEEDED(hr) && !host)) {
    Error().ClearErrorInfo();
    ComPtr<IKSWorkPackage4> built;
    hr = KsMakeWorkPackage(Module(), context.Get(), &built);
    if (FAILED(hr)) return Error().Raise(hr);
    return Error().Ask(built.Get(), IID_IDispatch, workArea);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
  *workArea = host.Detach();
  return S_OK;
}

HRESULT CKSVersionable::GetRevisionContext(IDispatch* context, IDispatch** revisionContext) {
  HRESULT hr = CheckCall(revisionContext);
  if (FAILED(hr)) return hr;
  *revisionContext = nullptr;
  if (!context) return Error().Raise(E_INVALIDARG);
  VARIANT_BOOL underRevision = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &underRevision))) return hr;
  if (!underRevision) return S_OK;
  BStr holder;
  if (FAILED(hr = GetPropertyString(kIdsUnderRevisionBy, &holder))) return hr;
  ComPtr<IKSContext> given;
  if (FAILED(hr = Error().Ask(context, IID_IKSContext, given.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSContext> parent;
  if (FAILED(hr = given->get_ParentContext(&parent))) return Error().TakeOver(hr, given.Get());
  ComPtr<IKSContext2> parent2;
  if (FAILED(hr = Error().Ask(parent.Get(), IID_IKSContext2, parent2.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSContext> holding;
  if (FAILED(hr = parent2->GetUserContext(holder.Get(), &holding))) return Error().TakeOver(hr, parent2.Get());
  *revisionContext = holding.Detach();
  return S_OK;
}

// ---- Following a change of context

// Everything is read and the status text made before the first write, so that a step that cannot be carried out
// leaves the document as it was.
HRESULT CKSVersionable::ContextChanged() {
  if (!Bound()) return NotBound();
  BStr path;
  HRESULT hr = GetSection()->get_ContextPath(&path);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSSection> objectSection;
  hr = PersistentObject()->GetSectionInterface(IID_IKSSection, &objectSection);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSContext> current;
  if (FAILED(hr = objectSection->get_Context(&current))) return Error().TakeOver(hr, objectSection.Get());
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = current->get_IsUserMode(&user))) return Error().TakeOver(hr, current.Get());
  BStr statusPath, textPath;
  hr = KsPropertyPathOfText(Error(), kWorkflowSet, kWorkflowStatus, &statusPath, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = KsPropertyPathOfText(Error(), kWorkflowSet, kWorkflowStatusText, &textPath, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  VariantValue stored;
  hr = PersistentObject()->GetAttributeEx(1, statusPath.Get(), stored.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  LONG status = stored.Type() == VT_I4 ? stored.Get().lVal : kStatusReleased;
  // Outside a user context a document that is in neither of the resting statuses is a quick change.
  if (!user && status != kStatusReleased && status != kStatusRetired && status != kStatusUnchanged) {
    status = kStatusQuickChange;
  }
  BStr text;
  hr = KsGetWorkflowStatusText(Error(), static_cast<ULONG>(status), true, 0, &text, !user);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PutPropertyString(kIdsContextPath, path.Get()))) return Abandon(hr);
  hr = PersistentObject()->SetAttribute(0, 2, textPath.Get(), VariantValue(text.Get()).Get());
  if (SUCCEEDED(hr)) hr = PersistentObject()->SetAttribute(0, 2, statusPath.Get(), VariantValue(status).Get());
  return FAILED(hr) ? Abandon(Error().TakeOver(hr, PersistentObject())) : S_OK;
}

// ---- The document type

HRESULT CKSVersionable::GetObjectDocumentType(IUnknown* object, IUnknown** documentType) {
  if (!documentType) return Error().Raise(E_POINTER);
  *documentType = nullptr;
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> persistent;
  HRESULT hr = Error().Ask(object, IID_IKSObject, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  if (FAILED(hr = persistent->GetClass(&cls))) return Error().TakeOver(hr, persistent.Get());
  ComPtr<IUnknown> classObject;
  if (FAILED(hr = KsGetPersistentObjectOf(Error(), cls.Get(), &classObject))) return hr;
  ComPtr<IKSObject> classFace;
  if (FAILED(hr = Error().Ask(classObject.Get(), IID_IKSObject, classFace.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSObject> type;
  hr = classFace->GetUniqueParent(kKsDocumentClassLink, &type);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    // A class that no document type owns (a class of the schema itself): the document has no type.
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, classFace.Get());
  *documentType = type.Detach();
  return S_OK;
}

HRESULT CKSVersionable::GetDocumentType(IUnknown** documentType) {
  if (!documentType) return Error().Raise(E_POINTER);
  *documentType = nullptr;
  if (!Bound()) return NotBound();
  if (!documentTypeRead_) {
    HRESULT hr = GetObjectDocumentType(PersistentObject(), &documentType_);
    if (FAILED(hr)) return hr;
    documentTypeRead_ = true;
  }
  *documentType = ComPtr<IUnknown>(documentType_).Detach();
  return S_OK;
}

HRESULT CKSVersionable::RevisionSeparator(BSTR* separator) {
  *separator = nullptr;
  ComPtr<IUnknown> type;
  HRESULT hr = GetDocumentType(&type);
  if (FAILED(hr)) return hr;
  if (!type) {
    *separator = SysAllocString(u"");
    return *separator ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  ComPtr<IKSExtendedObject> typeObject;
  if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject, typeObject.ReleaseAndGetAddressOf()))) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), kDocumentTypeSet, kVersionSeparator, &path, nullptr, nullptr))) {
    return hr;
  }
  VariantValue value;
  hr = typeObject->GetAttribute(path.Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, typeObject.Get());
  if (value.Type() == VT_BSTR) {
    VARIANT out;
    value.Detach(&out);
    *separator = out.bstrVal;
    return S_OK;
  }
  if (!IsUnset(value.Get())) return Error().Raise(E_UNEXPECTED);
  *separator = SysAllocString(u"");
  return *separator ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

}  // namespace edm

namespace edm {

// ---- Moving a working copy

// The working copy is handed from the user context that holds it to the target's context; a text option is the
// comment the object layer records with it.
HRESULT CKSVersionable::MoveWorkingCopy(IUnknown* target, VARIANT option) {
  if (!Bound()) return Error().Raise(E_UNEXPECTED);
  if (!target) return Error().Raise(E_INVALIDARG);
  VARIANT_BOOL under = VARIANT_FALSE;
  HRESULT hr = GetPropertyBool(kIdsIsUnderRevision, &under);
  if (FAILED(hr)) return hr;
  if (!under) return RaiseNamed(KSEDM_E_NOTUNDERREVISION);
  bool isolated = false;
  if (FAILED(hr = IsWorkIsolationMode(&isolated))) return hr;
  if (!isolated) return RaiseNamed(KSEDM_E_DOCUMENTINWORKFLOW);
  ComPtr<IPersistKSContext> holder;
  if (FAILED(hr = Error().Ask(target, IID_IPersistKSContext, holder.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSContext> targetContext, current;
  if (FAILED(hr = holder->get_KSContext(&targetContext))) return Error().TakeOver(hr, holder.Get());
  if (!targetContext) return Error().Raise(E_INVALIDARG);
  if (FAILED(hr = GetSection()->get_Context(&current))) return Error().TakeOver(hr, GetSection());
  // The working copy is held by its holder's user context below the section's work area.
  KsSectionWorkArea area;
  if (FAILED(hr = FindWorkArea(&area))) return hr;
  BStr holderName;
  if (FAILED(hr = GetPropertyString(kIdsUnderRevisionBy, &holderName))) return hr;
  ComPtr<IKSContext2> below;
  if (FAILED(hr = Error().Ask(area.context.Get(), IID_IKSContext2, below.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSContext> holdingContext;
  if (FAILED(hr = below->GetUserContext(holderName.Get(), &holdingContext))) return Error().TakeOver(hr, below.Get());
  ComPtr<IKSContext4> holding;
  if (FAILED(hr = Error().Ask(holdingContext.Get(), IID_IKSContext4, holding.ReleaseAndGetAddressOf()))) return hr;
  LONG currentOwn = 0, targetOwn = 0;
  if (FAILED(hr = IsSameObject(GetSection(), current.Get(), &currentOwn)) ||
      FAILED(hr = IsSameObject(GetSection(), targetContext.Get(), &targetOwn))) {
    return hr;
  }
  if (!currentOwn && FAILED(hr = CheckPrivilege(u"_DOCUMENT_SUBMITOTHERWC", 0, E_ACCESSDENIED))) return hr;
  if (!targetOwn && FAILED(hr = CheckPrivilege(u"_DOCUMENT_CREATEOTHERWC", 0, E_ACCESSDENIED))) return hr;
  if (!(currentOwn && targetOwn) &&
      FAILED(hr = CheckDocumentLock(PersistentObject(), KSOM_E_BFA_OBJECT_LOCKED))) {
    return hr;
  }
  BStr id;
  if (FAILED(hr = PersistentObject()->GetIDText(&id))) return Error().TakeOver(hr, PersistentObject());
  const VariantValue list(id.Get());  // a list of one ID
  BSTR comment = option.vt == VT_BSTR ? option.bstrVal : nullptr;
  hr = holding->HandOverObjects(list.Get(), targetContext.Get(), comment);
  return FAILED(hr) ? Abandon(Error().TakeOver(hr, holding.Get())) : S_OK;
}

}  // namespace edm
