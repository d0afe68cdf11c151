// The content-index (full-text) search that the query builder asks when a filter holds content terms: the seam
// between the builder and the client of the index server, so that the builder does not depend on how the index
// is reached.
#pragma once

#include "KsFilterCondition.h"

#include <Base/Guid.h>

#include <vector>

class CKSError;

namespace edm {

class KsContentSearch {
 public:
  virtual ~KsContentSearch() = default;
  // The IDs of the version items the index finds for terms (possibly none): with any, items that meet one term;
  // else items that meet every term. A failure is raised on error (KSEDM_E_CONTENT_INDEXING_SERVICE for the index
  // server's own errors) and returned.
  virtual HRESULT Find(CKSError& error, const std::vector<KsContentTerm>& terms, bool any,
                       std::vector<GUID>* ids) = 0;
};

}  // namespace edm
