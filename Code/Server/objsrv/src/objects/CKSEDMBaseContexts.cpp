// The members of CKSEDMBase that work on the section's contexts and on the folders of field-path levels.
#include "CKSEDMBase.h"
#include "CKSError.h"
#include "KsLevelIcons.h"
#include "KsSchemaRules.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

HRESULT CKSEDMBase::CheckParentPrivilege(IUnknown* object, IUnknown* documentType) {
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!object) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> target;
  HRESULT hr = PrivilegeObjectOfContext(object, &target);
  if (FAILED(hr)) return hr;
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
