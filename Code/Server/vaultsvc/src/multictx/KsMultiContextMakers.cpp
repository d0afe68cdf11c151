#include "multictx/KsMultiContextMakers.h"

#include "CKSMCQResult.h"

namespace edm {

HRESULT KsMakeSectionQueryResult(CKSEDMBase& repository, IUnknown* query, const OLECHAR* contextName, LONG nameOp,
                                 bool allContexts, IUnknown* columns, LONG columnFlags,
                                 IKSMultiContextQueryResult2** out) {
  return CKSMCQResult::CreateForSection(repository, query, contextName, nameOp, allContexts, columns, columnFlags,
                                        out);
}

HRESULT KsMakeRepositoryQueryResult(CKSEDMBase& repository, IUnknown* query, IUnknown* columns, LONG columnFlags,
                                    IKSMultiContextQueryResult2** out) {
  return CKSMCQResult::CreateForRepository(repository, query, columns, columnFlags, out);
}

}  // namespace edm
