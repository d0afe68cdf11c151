// The versionable part: the stamps a new document or working copy gets, and the first version state of a new
// document.
#include "versionable/CKSVersionable.h"

#include "versionable/KsContextPaths.h"
#include "edm/KsEdmTexts.h"
#include "versionable/KsSectionWorkArea.h"
#include "workflow/CKSDocumentWorkFlow.h"
#include "KsVersionableNames.h"


#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>

namespace edm {

namespace {

// The state a working copy is logged with.
constexpr LONG kStateQuickChange = 512;
// The shared user context's name.
constexpr OLECHAR kSharedUserContext[] = u"*";

}  // namespace

HRESULT CKSVersionable::UpdateWorkAreaProperties(bool oneLevelUp, const KsSectionWorkArea* found) {
  if (!Bound()) return NotBound();
  KsSectionWorkArea area;
  HRESULT hr = found ? S_OK : FindWorkArea(&area);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> context = found ? found->context : area.context;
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

HRESULT CKSVersionable::StampWorkingCopyCreated(bool userContext, bool log, BSTR comment, LONG state,
                                                const KsSectionWorkArea* area) {
  if (!Bound()) return NotBound();
  // The workflow log belongs to the document's workflow part; asked for without it, nothing is stamped.
  if (log && userContext && !workflow_) return Error().Raise(E_UNEXPECTED);
  BStr path, holder, user;
  HRESULT hr = GetSection()->get_ContextPath(&path);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (userContext) {
    ComPtr<IKSContext> current = area ? area->current : nullptr;
    if (!current && FAILED(hr = GetSection()->get_Context(&current))) return Error().TakeOver(hr, GetSection());
    if (FAILED(hr = current->get_Name(&holder))) return Error().TakeOver(hr, current.Get());
    if (FAILED(hr = UserName(&user))) return hr;
    // The shared user context is held by whoever works in it.
    if (holder.View() == kSharedUserContext) holder = BStr(user.Get());
  }
  if (FAILED(hr = UpdateWorkAreaProperties(false, area))) return Abandon(hr);
  if (FAILED(hr = PutPropertyString(kIdsContextPath, path.Get()))) return Abandon(hr);
  if (!userContext) return S_OK;
  hr = PutPropertyString(kIdsUnderRevisionBy, holder.Get());
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsIsUnderRevision, VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = PutPropertyString(kIdsWorkingCopyCreatedBy, user.Get());
  if (FAILED(hr)) return Abandon(hr);
  if (!log) return S_OK;
  // The holder becomes the to-do person and the caller the manager of the working copy's workflow step.
  BStr number;
  if (FAILED(hr = get_VersionNr(&number))) return Abandon(hr);
  hr = workflow_->SetWorkflowStatus(state, comment, holder.Get(), user.Get(), number.Get(), true);
  if (FAILED(hr)) {
    Error().AssignFrom(workflow_->Error());
    Error().Publish();
    return Abandon(hr);
  }
  return S_OK;
}

HRESULT CKSVersionable::WorkingCopyCreated(LONG userContext, LONG log, BSTR comment) {
  return StampWorkingCopyCreated(userContext != 0, log != 0, comment, kStateQuickChange);
}

}  // namespace edm
