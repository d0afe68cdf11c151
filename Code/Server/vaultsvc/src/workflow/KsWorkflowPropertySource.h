// What the conditions of a workflow's states and transitions can test: the environment's property definitions of
// documents for a document workflow, of folders for a project workflow (its conditions test the project folder).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

enum class KsWorkflowSubject { kDocuments, kFolders };

// The definitions of subject, from the environment of wrapper's bound section, into *definitions (cleared first).
// E_POINTER for a null out pointer, notBound while wrapper is unbound; failures raised on wrapper.
HRESULT KsGetWorkflowPropertyDefs(CKSEDMBase& wrapper, HRESULT notBound, KsWorkflowSubject subject,
                                  IDispatch** definitions);

}  // namespace edm
