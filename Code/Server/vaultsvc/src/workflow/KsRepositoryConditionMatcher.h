// KsRepositoryConditionMatcher: the condition matcher of a document. The document's repository narrows a query
// that holds only the document by the conditions (its filter evaluation, the conditions combined with AND or OR);
// the document meets them when it is still in the narrowed query. Failures of the repository end the check with
// that failure, raised on the part's error object.
#pragma once

#include "KsConditionMatcher.h"

namespace edm {

class CKSEDMBase;

class KsRepositoryConditionMatcher final : public KsConditionMatcher {
 public:
  // part: the document's workflow part, bound (its section and persistent object); document: any face of the
  // document, which hands out its repository. Both outlive the matcher.
  KsRepositoryConditionMatcher(CKSEDMBase& part, IUnknown* document) : part_(part), document_(document) {}

  HRESULT Matches(bool logicalOr, const std::vector<ComPtr<IKSWorkflowCondition>>& conditions,
                  bool* matches) override;

 private:
  CKSEDMBase& part_;
  IUnknown* document_;
};

}  // namespace edm
