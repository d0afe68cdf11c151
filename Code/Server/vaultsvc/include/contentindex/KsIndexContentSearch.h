// The content search of a section's data store through the full-text index server: the data store's full-text
// settings name the server (this computer or another, optionally an account) and the catalog; the terms go out
// through CKSContentIndexQuery and the IDs come back batch by batch. The IDs are the index's: the caller narrows
// them to what the section's user may read.
#pragma once

#include "search/KsContentSearch.h"

class CKSWrapperCore;

namespace edm {

class KsIndexContentSearch final : public KsContentSearch {
 public:
  // owner: its section (at the time of the search) names the data store searched; it must outlive the search.
  explicit KsIndexContentSearch(const CKSWrapperCore& owner) : owner_(owner) {}
  // With any, one query per term and the union of their IDs; else one query over every term.
  HRESULT Find(CKSError& error, const std::vector<KsContentTerm>& terms, bool any, std::vector<GUID>* ids) override;

 private:
  struct Settings;
  HRESULT ReadSettings(CKSError& error, Settings& settings);
  HRESULT Run(CKSError& error, const Settings& settings, const KsContentTerm* first, size_t count,
              std::vector<GUID>* ids);

  const CKSWrapperCore& owner_;
};

}  // namespace edm
