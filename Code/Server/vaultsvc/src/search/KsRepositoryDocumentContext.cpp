#include "search/KsRepositoryDocumentContext.h"

#include "reference/KsReferenceMakers.h"
#include "CKSError.h"
#include "CKSWrapperCore.h"
#include "workpackage/KsWorkPackageMakers.h"
#include "edm/KsEdmCodes.h"
#include "edm/CKSEDMBase.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

HRESULT KsRepositoryDocumentContext::Read(CKSError& error) {
  if (read_) return S_OK;
  IKSInternalSection* section = repository_.GetSection();
  if (!section) return error.Raise(KSEDM_E_NOREPOSITORYOPENED);
  ComPtr<IKSContext> current;
  HRESULT hr = section->get_Context(&current);
  if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  VARIANT_BOOL user = VARIANT_FALSE;
  if (FAILED(hr = current->get_IsUserMode(&user))) return error.TakeOver(hr, current.Get());
  ComPtr<IKSContext> base = current;
  if (user && FAILED(hr = current->get_ParentContext(base.ReleaseAndGetAddressOf()))) {
    return error.TakeOver(hr, current.Get());
  }
  ComPtr<IKSContext> parent;
  hr = base->get_ParentContext(&parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {  // the vault level
    error.ClearErrorInfo();
  } else if (FAILED(hr)) {
    return error.TakeOver(hr, base.Get());
  } else {
    workPackage_ = base;
  }
  userMode_ = user != VARIANT_FALSE;
  read_ = true;
  return S_OK;
}

HRESULT KsRepositoryDocumentContext::GetWorkPackageContext(CKSError& error, bool* has, bool* userMode) {
  HRESULT hr = Read(error);
  if (FAILED(hr)) return hr;
  *has = workPackage_ != nullptr;
  *userMode = userMode_;
  return S_OK;
}

HRESULT KsRepositoryDocumentContext::QueryDocumentsByContextPath(CKSError& error, LONG flags,
                                                                 IKSObjectQuery** documents) {
  IKSInternalSection* section = repository_.GetSection();
  if (!section) return error.Raise(KSEDM_E_NOREPOSITORYOPENED);
  return KsQueryDocumentsByContextPath(error, flags, section, documents);
}

HRESULT KsRepositoryDocumentContext::ApplyReferenceView(CKSError& error, IKSObjectQuery* query,
                                                        IKSObjectQuery** widened) {
  HRESULT hr = Read(error);
  if (FAILED(hr)) return hr;
  if (!workPackage_) return error.Raise(E_UNEXPECTED);
  ComPtr<IKSWorkPackage4> workPackage;
  hr = KsMakeWorkPackage(repository_.Module(), workPackage_.Get(), &workPackage);
  if (FAILED(hr)) return error.Raise(hr);
  IKSWorkPackage4* face = workPackage.Get();
  ComPtr<IUnknown> owner;
  if (FAILED(hr = KsGetPersistentObjectOf(error, face, &owner))) return hr;
  ComPtr<IKSDocRefView> view;
  hr = KsMakeDocRefView(face, repository_.GetSection(), owner.Get(), &view);
  if (FAILED(hr)) return error.Raise(hr);
  hr = KsApplyDocRefView(view.Get(), query, widened);
  return FAILED(hr) ? error.TakeOver(hr, view.Get()) : S_OK;
}

}  // namespace edm
