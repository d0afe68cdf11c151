#include "workflow/KsWorkflowMakers.h"

#include "CICProjectDefinition.h"
#include "CKSWorkflowDef.h"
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

}  // namespace edm
