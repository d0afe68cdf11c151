// CKSWorkflowInterlockEvaluator: checks the interlocks of one transition for one object (a document or a project
// folder), made for one check and dropped after it. It walks the transition's interlock conditions in their order,
// combined with AND or OR and stopping as soon as the result is decided; each condition names an interlock that is
// looked up at the project of the condition's location, and takes its default result when that project or that
// interlock does not exist. An interlock selects its source objects, limits them to its types, runs its query over
// them and decides by its logical scope; the outcome (a code and the objects concerned) is recorded in the
// interlock object for clients to read. Nothing is written to the vault.
//
// Only a missing project or a missing interlock gives the default result: every other failure ends the check with
// that failure, so a check that could not be made never counts as passed. Failures are raised on the error object
// given. Threads: the caller's.
#pragma once

#include "KsInterlockSites.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsWorkflow.h>

class CKSError;

namespace edm {

class CKSWorkflowInterlockEvaluator {
 public:
  // Why a condition has its result.
  enum Reason : LONG { kEvaluated = 0, kNoProject = 1, kNoInterlock = 2, kNoSourceObjects = 3, kNoTypedObjects = 4 };

  // filter may be null (then only EvaluateForFolder is possible).
  CKSWorkflowInterlockEvaluator(CKSError& error, KsInterlockSites& sites, IICWorkflowInterlockFilter* filter)
      : error_(error), sites_(sites), filter_(filter) {}

  // The interlock filter's verdict: true without conditions. E_UNEXPECTED without a filter.
  HRESULT Evaluate(bool* passed);
  // One named interlock at the project of location; *evaluated (when given; counted) the interlock object that
  // holds the outcome, null when no interlock was evaluated.
  HRESULT EvaluateForFolder(const OLECHAR* name, LONG location, bool defaultResult, bool* passed, LONG* reason,
                            IKSWorkflowInterlock** evaluated = nullptr);
  // One interlock around scope.
  HRESULT EvaluateInterlock(IUnknown* scope, IKSWorkflowInterlock* interlock, bool defaultResult, bool* passed,
                            LONG* reason);

 private:
  // Whether the filter is a stored one that holds no condition (false when that cannot be told).
  bool NoConditions();
  HRESULT EvaluateCondition(IICWorkflowInterlockCondition* condition, bool* passed, LONG* reason);
  HRESULT ApplyInterlockQuery(IKSWorkflowInterlock* interlock, bool documentInterlock, LONG scope, LONG countBefore,
                              IUnknown* objects, bool* passed);
  HRESULT Record(IKSWorkflowInterlock* interlock, HRESULT code, IUnknown* objects);

  CKSError& error_;
  KsInterlockSites& sites_;
  ComPtr<IICWorkflowInterlockFilter> filter_;
};

}  // namespace edm
