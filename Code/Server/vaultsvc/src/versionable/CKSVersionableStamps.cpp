// The versionable part: the stamps a new document or working copy gets, and the first version state of a new
// document.
#include "CKSVersionable.h"

#include "KsContextPaths.h"
#include "KsEdmTexts.h"
#include "KsSectionWorkArea.h"
#include "KsVersionableNames.h"

#include "KsPropertyNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

// The state a working copy is logged with, and the initial state of a document that is released at once.
constexpr LONG kStateQuickChange = 512;
constexpr LONG kStateUnchanged = 1024;
// Numbering modes of a new document.
constexpr LONG kNumberingInitial = 1;
constexpr LONG kNumberingIncrease = 2;
// The shared user context's name.
constexpr OLECHAR kSharedUserContext[] = u"*";

}  // namespace

HRESULT CKSVersionable::UpdateWorkAreaProperties(bool oneLevelUp) {
  if (!Bound()) return NotBound();
  KsSectionWorkArea area;
  HRESULT hr = FindWorkArea(&area);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> context = area.context;
  if (oneLevelUp) {
    ComPtr<IKSContext> parent;
    if (FAILED(hr = context->get_ParentContext(&parent))) return Error().TakeOver(hr, context.Get());
    context = parent;
  }
  ComPtr<IKSContext> above;
  hr = context->get_ParentContext(&above);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    if (FAILED(hr = WriteNull(kIdsWorkPackage))) return hr;
    BStr root;
    if (FAILED(hr = KsLoadEdmString(Error(), kIdsRootWorkPackagePath, &root))) return hr;
    return PutPropertyString(kIdsWorkPackagePath, root.Get());
  }
  if (FAILED(hr)) return Error().TakeOver(hr, context.Get());
  BStr name, path;
  if (FAILED(hr = context->get_DisplayName(&name))) return Error().TakeOver(hr, context.Get());
  if (FAILED(hr = KsBuildWorkPackagePath(Error(), GetSection(), context.Get(), false, &path))) return hr;
  if (FAILED(hr = PutPropertyString(kIdsWorkPackage, name.Get()))) return hr;
  return PutPropertyString(kIdsWorkPackagePath, path.Get());
}

HRESULT CKSVersionable::StampWorkingCopyCreated(bool userContext, bool log, BSTR, LONG) {
  if (!Bound()) return NotBound();
  // The workflow log belongs to the document's workflow part; asked for without it, nothing is stamped.
  if (log) return Error().Raise(E_NOTIMPL);
  BStr path, holder, user;
  HRESULT hr = GetSection()->get_ContextPath(&path);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (userContext) {
    ComPtr<IKSContext> current;
    if (FAILED(hr = GetSection()->get_Context(&current))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = current->get_Name(&holder))) return Error().TakeOver(hr, current.Get());
    if (FAILED(hr = UserName(&user))) return hr;
    // The shared user context is held by whoever works in it.
    if (holder.View() == kSharedUserContext) holder = BStr(user.Get());
  }
  if (FAILED(hr = UpdateWorkAreaProperties(false))) return Abandon(hr);
  if (FAILED(hr = PutPropertyString(kIdsContextPath, path.Get()))) return Abandon(hr);
  if (!userContext) return S_OK;
  hr = PutPropertyString(kIdsUnderRevisionBy, holder.Get());
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsIsUnderRevision, VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = PutPropertyString(kIdsWorkingCopyCreatedBy, user.Get());
  return FAILED(hr) ? Abandon(hr) : S_OK;
}

HRESULT CKSVersionable::WorkingCopyCreated(LONG userContext, LONG log, BSTR comment) {
  return StampWorkingCopyCreated(userContext != 0, log != 0, comment, kStateQuickChange);
}

HRESULT CKSVersionable::InitializeNewDocument(LONG initialState, LONG numberingMode) {
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> type;
  HRESULT hr = GetDocumentType(&type);
  if (FAILED(hr)) return hr;
  return InitializeNewVersioning(type.Get(), initialState, numberingMode);
}

// The revision number system ("_PET2_LOCAL_VNSYSTEM") of documentType (a type's model or persistent object); 0
// while unset.
HRESULT CKSVersionable::NumberSystemOf(IUnknown* documentType, LONG* system) {
  *system = 0;
  ComPtr<IUnknown> object;
  HRESULT hr = KsGetPersistentObjectOf(Error(), documentType, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> type;
  if (FAILED(hr = Error().Ask(object.Get(), IID_IKSExtendedObject, type.ReleaseAndGetAddressOf()))) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(Error(), u"KSDocumentTypePropertySet", u"_PET2_LOCAL_VNSYSTEM", &path,
                                       nullptr, nullptr))) {
    return hr;
  }
  VariantValue value;
  if (FAILED(hr = type->GetAttribute(path.Get(), value.Ptr()))) return Error().TakeOver(hr, type.Get());
  if (value.Type() == VT_I4) *system = value.Get().lVal;
  return S_OK;
}

// The revision numbering of document types and the release of a revision are the document's revision
// operations; a new document that needs either is refused before anything is written.
HRESULT CKSVersionable::InitializeNewVersioning(IUnknown* documentType, LONG initialState, LONG numberingMode) {
  if (!Bound()) return NotBound();
  KsSectionWorkArea area;
  HRESULT hr = FindWorkArea(&area);
  if (FAILED(hr)) return hr;
  // A work area whose work package tells no state counts as active.
  const bool numbered = documentType && (numberingMode == kNumberingInitial || numberingMode == kNumberingIncrease);
  if (initialState == kStateUnchanged) return Error().Raise(E_NOTIMPL);
  if (numbered) {
    // A type without structured numbering (systems 0 and 1) starts its documents with an empty number; the
    // structured systems are the revision numbering's, not in this server yet.
    LONG system = 0;
    if (FAILED(hr = NumberSystemOf(documentType, &system))) return hr;
    if (numberingMode != kNumberingInitial || (system >= 2 && system <= 4)) return Error().Raise(E_NOTIMPL);
    if (FAILED(hr = PutPropertyString(kIdsVersionNumber, u""))) return hr;
  }
  // The new document is its creator's working copy where working copies live, in the creator's user context.
  // Made directly in a work area (or the main area) it is a new revision there: a holder named after that area
  // would be no user, and its context path would lack the user context that a working copy's path ends in.
  return StampWorkingCopyCreated(area.userContext, false, nullptr, kStateQuickChange);
}

}  // namespace edm
