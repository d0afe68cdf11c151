#include "workflow/KsWorkflowMakers.h"

#include "CICProjectDefinition.h"
#include "CKSPropertyFilter.h"
#include "CKSWorkflowDef.h"
#include "workflow/KsNewOwnedPart.h"
#include "edm/KsModelCreation.h"

namespace edm {

HRESULT KsMakeWorkflowDef(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                          const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IKSWorkflowDef, &CKSWorkflowDef::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsMakeProjectDefinition(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                const OLECHAR* name, IDispatch** out) {
  return KsMakeConfigurationObject<IICProjectDefinition, &CICProjectDefinition::CreateNew>(
      creator, module, newObject, environment, name, out);
}

HRESULT KsQueryFoldersUsingProjectDefinition(CKSEDMBase& wrapper, IUnknown* definition, IKSObjectQuery** folders) {
  return CICProjectDefinition::QueryFoldersUsingDefinition(wrapper, definition, folders);
}

HRESULT KsNewPropertyFilter(CKSEDMBase& owner, UINT classId, REFGUID linkClass, BSTR name, IKSPropertyFilter** out) {
  return KsNewOwnedPart<CKSPropertyFilter>(owner, classId, linkClass, name, out);
}

bool KsIsValidPropertyFilterOperator(LONG code) {
  return CKSPropertyFilter::IsValidOperator(code);
}

}  // namespace edm
