// KsConditionMatcher: whether the object a workflow checks (a document) meets workflow conditions, combined with
// AND or OR. The repository turns the conditions into criteria of a query over the object; each workflow gives
// the matcher of its object.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <vector>

struct IKSWorkflowCondition;

namespace edm {

class KsConditionMatcher {
 public:
  virtual ~KsConditionMatcher() = default;
  virtual HRESULT Matches(bool logicalOr, const std::vector<ComPtr<IKSWorkflowCondition>>& conditions,
                          bool* matches) = 0;
};

}  // namespace edm
