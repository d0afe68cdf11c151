#include "multictx/KsOwnContextDocuments.h"

#include "workpackage/KsWorkPackageMakers.h"
#include "edm/KsQuerySets.h"

#include <objsrv/KsomObjectQuery.h>

namespace edm {

HRESULT KsQueryOwnContextDocuments(CKSError& error, IKSSection* section, ComPtr<IKSObjectQuery>& own) {
  // The path or below it, without the paths below it.
  ComPtr<IKSObjectQuery> withBelow, below;
  HRESULT hr = KsQueryDocumentsByContextPath(error, KsContextPathQuery::kWithOwnPath, section, &withBelow);
  if (SUCCEEDED(hr)) hr = KsQueryDocumentsByContextPath(error, 0, section, &below);
  if (FAILED(hr)) return hr;
  return KsCombineQueries(error, withBelow.Get(), below.Get(), KsSetOperation::Subtract,
                          own.ReleaseAndGetAddressOf());
}

}  // namespace edm
