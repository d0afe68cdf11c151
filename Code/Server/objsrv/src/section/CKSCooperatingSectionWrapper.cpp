#include "CKSCooperatingSectionWrapper.h"
#include "KsErrorTable.h"

#include <Com/ComBase.h>

HRESULT CKSCooperatingSectionWrapper::CreateInstance(CKSError& callerError, IKSCooperatingSection* section,
                                                     IKSCooperatingSectionWrapper** out) {
  if (!out) return callerError.Raise(E_INVALIDARG);
  *out = nullptr;
  if (!section) return callerError.Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    *out = new CKSCooperatingSectionWrapper(section);
    return S_OK;
  });
}

CKSCooperatingSectionWrapper::CKSCooperatingSectionWrapper(IKSCooperatingSection* section) : section_(section) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSCooperatingSectionWrapper);
}

void* CKSCooperatingSectionWrapper::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSCooperatingSectionWrapper) {
    return static_cast<IKSCooperatingSectionWrapper*>(this);
  }
  return nullptr;
}

HRESULT CKSCooperatingSectionWrapper::GetSection(IKSCooperatingSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  return section_.CopyTo(section);
}
