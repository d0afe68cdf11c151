#include "workflow/KsObjectsInState.h"

#include "CKSError.h"
#include "workflow/KsProjectFolderQueries.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>

namespace edm {

HRESULT KsCountObjectsInState(CKSError& error, IKSInternalSection* section, IKSObject* state, LONG* count) {
  *count = 0;
  VariantValue idText;
  idText.Ptr()->vt = VT_BSTR;
  HRESULT hr = state->GetIDText(&idText.Ptr()->bstrVal);
  if (FAILED(hr)) return error.TakeOver(hr, state);
  ComPtr<IKSObjectQuery> all;
  hr = section->CreateQuery(0, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BStr path(kKsWorkflowStateItem);
  if (!path.Get()) return error.Raise(E_OUTOFMEMORY);
  BSTR paths[] = {path.Get()};
  ULONG operators[] = {1};  // equal
  ComPtr<IKSObjectQuery> standing;
  hr = all->SelectByPaths(0, 1, paths, operators, idText.Ptr(), 1, 0, &standing);
  if (SUCCEEDED(hr) && !standing) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, all.Get());
  hr = standing->get_Count(count);
  return FAILED(hr) ? error.TakeOver(hr, standing.Get()) : S_OK;
}

}  // namespace edm
