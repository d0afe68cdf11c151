#include "workflow/KsWorkflowClasses.h"

#include "CICProjectDefinition.h"
#include "CICProjectWorkflowDef.h"
#include "CICProjectWorkflowState.h"
#include "CICProjectWorkflowTransition.h"
#include "CICPropertyAssignment.h"
#include "CICWorkflowInterlockCondition.h"
#include "CKSDocumentWorkflowInterlock.h"
#include "CKSProjectWorkflowInterlock.h"
#include "CKSPropertyFilter.h"
#include "CKSWorkflowCondition.h"
#include "CKSWorkflowDef.h"
#include "CKSWorkflowState.h"
#include "CKSWorkflowTransition.h"
#include "edm/KsClassObjects.h"

#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

namespace edm {

namespace {

// A new, unbound Wrapper asked for iid; never aggregated.
template <class Wrapper, class Face>
HRESULT CreateWrapper(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<Face> made;
  HRESULT hr = Wrapper::CreateInstanceDirect(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

const KsClassObject kClasses[] = {
    {&CLSID_KSPropertyFilter, &CreateWrapper<CKSPropertyFilter, IKSPropertyFilter>},
    {&CLSID_KSWorkflowCondition, &CreateWrapper<CKSWorkflowCondition, IKSWorkflowCondition>},
    {&CLSID_ICPropertyAssignment, &CreateWrapper<CICPropertyAssignment, IICPropertyAssignment>},
    {&CLSID_ICWorkflowInterlockCondition,
     &CreateWrapper<CICWorkflowInterlockCondition, IICWorkflowInterlockCondition>},
    {&CLSID_KSProjectWorkflowInterlock, &CreateWrapper<CKSProjectWorkflowInterlock, IKSFolderSearchQuery>},
    {&CLSID_KSDocumentWorkflowInterlock, &CreateWrapper<CKSDocumentWorkflowInterlock, IKSSearchQuery>},
    {&CLSID_KSWorkflowDef, &CreateWrapper<CKSWorkflowDef, IKSWorkflowDef>},
    {&CLSID_KSWorkflowState, &CreateWrapper<CKSWorkflowState, IKSWorkflowState>},
    {&CLSID_KSWorkflowTransition, &CreateWrapper<CKSWorkflowTransition, IKSWorkflowTransition>},
    {&CLSID_ICProjectDefinition, &CreateWrapper<CICProjectDefinition, IICProjectDefinition>},
    {&CLSID_ICProjectWorkflowDef, &CreateWrapper<CICProjectWorkflowDef, IICProjectWorkflowDef>},
    {&CLSID_ICProjectWorkflowState, &CreateWrapper<CICProjectWorkflowState, IICProjectWorkflowState>},
    {&CLSID_ICProjectWorkflowTransition,
     &CreateWrapper<CICProjectWorkflowTransition, IICProjectWorkflowTransition2>},
};

}  // namespace

void KsRegisterWorkflowClasses(std::vector<DWORD>& cookies) {
  KsRegisterClassObjects(kClasses, cookies);
}

void KsRevokeWorkflowClasses(std::vector<DWORD>& cookies) {
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  cookies.clear();
}

}  // namespace edm
