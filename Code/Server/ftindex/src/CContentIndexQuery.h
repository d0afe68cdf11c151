// A query of the index (both query classes): the client names the catalog (a data store's name, or a catalog
// the settings tie to a data store, kFtIndexCatalogsKey), sends its
// terms, starts the query and reads the IDs found. The terms a query was started with are dropped by the start,
// so a client that runs its query again and sends its terms again gets the same query, not one with each term
// twice. The one-call search serves a client that keeps one query object for all its searches.
#pragma once

#include "FtsQueryText.h"

#include <ftindex/FullTextIndex.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <mutex>
#include <string>
#include <vector>

class CContentIndexQuery final : public CvObjectRoot,
                                 public IContentIndexQuery,
                                 public IContentIndexTerms,
                                 public IContentIndexSearch {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // IContentIndexQuery
  HRESULT SetScope(BSTR catalog, BSTR computer) override;
  HRESULT Start(LONG reserved) override;
  HRESULT GetResults(IContentIndexResults** results) override;
  HRESULT SetFlags(ULONG flags) override;
  // IContentIndexTerms
  HRESULT AddDocumentContentTerm(BSTR text, ULONG flags) override;
  HRESULT AddMemoFieldsTerm(BSTR text, ULONG flags) override;
  HRESULT AddTextAndMemoTerm(BSTR text, ULONG flags) override;
  HRESULT AddTextAndAllContentTerm(BSTR text, ULONG flags) override;
  // IContentIndexSearch: touches none of the step-by-step calls' state.
  HRESULT Search(BSTR catalog, BSTR computer, ULONG flags, ULONG count, ULONG* kinds, BSTR* texts, ULONG* termFlags,
                 ULONG batch, GUID* ids, ULONG* got, IContentIndexResults** rest) override;

 private:
  HRESULT AddTerm(FtsField field, BSTR text, ULONG flags);

  std::mutex mutex_;
  std::u16string catalog_;  // the data store searched
  bool scoped_ = false;
  ULONG flags_ = 0;
  std::vector<FtsTerm> terms_;
  ComPtr<IContentIndexResults> results_;
};
