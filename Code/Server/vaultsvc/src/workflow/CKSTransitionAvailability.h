// CKSTransitionAvailability: whether a workflow transition is offered for an object now. When the transition
// evaluates its conditions, the conditions that the acting user may override are left out for a user allowed to
// (a workflow manager, or whoever starts the workflow), then only conditions of a scope other than 0 are looked
// at (the object layer's criterion code 6 against 0: a value that differs from 0). A transition whose conditions
// are all left out by the scope is not offered, nor one combined with AND that lost some to it; otherwise the
// object must meet the remaining conditions. Then the transition's interlocks decide (CKSWorkflowInterlockEvaluator).
//
// Failures of the transition, the matcher and the evaluator end the test with that failure; nothing is written.
#pragma once

#include "KsConditionMatcher.h"
#include "workflow/KsInterlockSites.h"

#include <vaultsvc/KsWorkflow.h>

class CKSError;

namespace edm {

class CKSTransitionAvailability {
 public:
  CKSTransitionAvailability(CKSError& error, KsConditionMatcher& matcher, KsInterlockSites& sites)
      : error_(error), matcher_(matcher), sites_(sites) {}

  HRESULT IsTransitionAvailable(IKSWorkflowTransition* transition, bool overrideAllowed, bool* available);
  // The same for a transition of a project workflow.
  HRESULT IsTransitionAvailable(IICProjectWorkflowTransition2* transition, bool overrideAllowed, bool* available);

 private:
  // transition: any face of a transition with its condition and interlock parts; evaluate: its flag of
  // evaluating the conditions.
  HRESULT IsAvailable(IUnknown* transition, bool evaluate, bool overrideAllowed, bool* available);
  HRESULT ConditionsHold(IUnknown* transition, bool evaluate, bool overrideAllowed, bool* hold);

  CKSError& error_;
  KsConditionMatcher& matcher_;
  KsInterlockSites& sites_;
};

}  // namespace edm
