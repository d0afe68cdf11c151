// The members of CKSEDMBase that work on the section's contexts and on the folders of field-path levels.
#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsLevelIcons.h"
#include "KsSchemaRules.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

// The context whose object carries the document-type privileges: the current one, or the parent of a user
// context (a user's working area has no privileges of its own).
HRESULT PrivilegeContext(CKSError& error, IKSInternalSection* section, IKSContext** context) {
  ComPtr<IKSContext> current;
  HRESULT hr = section->get_Context(&current);
  if (FAILED(hr)) return error.PropagateError(S_OK, hr, section);
  VARIANT_BOOL user = VARIANT_FALSE;
  hr = current->get_IsUserMode(&user);
  if (SUCCEEDED(hr) && user != VARIANT_FALSE) {
    ComPtr<IKSContext> parent;
    hr = current->get_ParentContext(&parent);
    if (SUCCEEDED(hr)) current = parent;
  }
  if (FAILED(hr)) return error.PropagateError(S_OK, hr, current.Get());
  *context = current.Detach();
  return S_OK;
}

}  // namespace

HRESULT CKSEDMBase::CheckParentPrivilege(IUnknown* object, IUnknown* documentType) {
  if (!section_) return Error().Raise(E_UNEXPECTED);
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSContext> context;
  HRESULT hr = PrivilegeContext(Error(), section_, &context);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> parent;
  hr = context->get_ParentContext(&parent);
  ComPtr<IUnknown> target;
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // the root context: its privileges lie on the object itself
    target = object;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, context.Get());
  } else {
    hr = KsGetPersistentObjectOf(Error(), context.Get(), &target);
    if (FAILED(hr)) return hr;
  }
  BOOL granted = FALSE;
  hr = CheckDocumentTypeCreate(target.Get(), documentType, &granted);
  if (FAILED(hr)) return hr;
  return granted ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSEDMBase::OpenSiblingSection(IUnknown* section, IKSInternalSection** sibling) {
  return KsOpenSiblingSection(Error(), section, sibling);
}

HRESULT CKSEDMBase::ApplyLevelIconIndex(IUnknown* section, IUnknown* level, LONG icon) {
  return KsApplyLevelIconIndex(Error(), section, level, icon);
}
