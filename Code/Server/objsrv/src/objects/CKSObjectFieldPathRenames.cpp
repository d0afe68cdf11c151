// CKSObject: renaming a folder of a field-path structure. A folder of a branch-point level stands under the
// branch its name chooses, looked up as filing looks it up (by the branch's display name). A name that chooses
// no branch is refused before anything is written.
#include "CKSObject.h"

#include "KsFieldPathTree.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

HRESULT CKSObject::FieldPathBranchPointOf(ComPtr<IKSObject>& level) {
  level.Reset();
  VariantValue value;
  HRESULT hr = ReadLookupValueRole(engineItem_.Get(), value);
  if (FAILED(hr)) return hr;
  // Not a folder of a structure, or its root: no level, so no branch to choose.
  if (value.Type() != VT_BSTR || !value.Get().bstrVal || value.Get().bstrVal[0] == u'*') return S_OK;
  GUID kind{};
  hr = GetSection()->IdFromString(value.Get().bstrVal, &kind);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  GUID levelId{};
  hr = engineItem_->UniqueChild(&kind, 0, 1, contextPath_.GetLevelCount(), PathIds(), &levelId);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  ComPtr<IKSObject> found;
  if (FAILED(hr = OpenById(levelId, &found))) return hr;
  bool branchPoint = false;
  if (FAILED(hr = KsIsBranchPoint(Error(), found.Get(), &branchPoint))) return hr;
  if (branchPoint) level = found;
  return S_OK;
}

// Before a new display name is written: on a folder of a branch point the name must choose a branch.
HRESULT CKSObject::CheckFieldPathBranch(const VARIANT& value) {
  ComPtr<IKSObject> level, branch;
  HRESULT hr = FieldPathBranchPointOf(level);
  if (FAILED(hr) || !level) return hr;
  if (FAILED(hr = KsFindBranchNamed(Error(), level.Get(), value.bstrVal, &branch))) return hr;
  if (!branch) return Error().Raise(KSOM_E_INVALIDBRANCHNAME, 1, value.bstrVal);
  return S_OK;
}
