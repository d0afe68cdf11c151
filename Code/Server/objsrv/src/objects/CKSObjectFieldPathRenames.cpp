// CKSObject: renaming a folder of a field-path structure. A folder of a branch-point level stands under the
// branch its name chooses, looked up as filing looks it up (by the branch's display name). A name that chooses
// no branch is refused before anything is written; a name that chooses another branch moves the folder to that
// branch once the name is stored. The folders and documents below it stay where they are: their values are read
// through the folder path, so they show the new name.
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

// Before a new display name is written: on a folder of a branch point the name must choose a branch, which is
// handed back for the move after the write (null when the folder stands on no branch point).
HRESULT CKSObject::CheckFieldPathBranch(const VARIANT& value, ComPtr<IKSObject>& branch) {
  branch.Reset();
  ComPtr<IKSObject> level;
  HRESULT hr = FieldPathBranchPointOf(level);
  if (FAILED(hr) || !level) return hr;
  if (FAILED(hr = KsFindBranchNamed(Error(), level.Get(), value.bstrVal, &branch))) return hr;
  if (!branch) return Error().Raise(KSOM_E_INVALIDBRANCHNAME, 1, value.bstrVal);
  return S_OK;
}

// folder's link to its branch goes to branch; nothing changes when it is there already.
HRESULT CKSObject::LinkFolderToBranch(IKSObject* folder, IKSObject* branch) {
  ComPtr<IKSObject> former;
  HRESULT hr = KsUniqueChildOrNone(Error(), folder, kKsFieldPathBranchLink, &former);
  if (FAILED(hr)) return hr;
  if (former) {
    GUID formerId{}, branchId{};
    if (FAILED(hr = former->GetID(&formerId))) return Error().TakeOver(hr, former.Get());
    if (FAILED(hr = branch->GetID(&branchId))) return Error().TakeOver(hr, branch);
    if (formerId == branchId) return S_OK;
    if (FAILED(hr = KsRemoveLink(Error(), folder, former.Get(), kKsFieldPathBranchLink))) return hr;
  }
  hr = folder->AddRelation(nullptr, branch, kKsFieldPathBranchLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, folder) : S_OK;
}

// After the name is stored: a failure leaves the name and the branch apart, so the transaction must not commit.
HRESULT CKSObject::MoveToFieldPathBranch(IKSObject* branch) {
  HRESULT hr = LinkFolderToBranch(static_cast<IInternalKSObject2*>(this), branch);
  if (FAILED(hr)) MarkTransactionFailed();
  return hr;
}
