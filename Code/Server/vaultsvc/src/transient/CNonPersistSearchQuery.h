// CNonPersistSearchQuery: a document search the repository hands out without storing it (the in-memory twin of
// the stored search query): the document filter (CNonPersistDocumentFilter), a name pattern, a search area, a
// changed-since date, the hybrid-parts switch, and a transient reference view and presentations view that are
// parts of it (asked for by their interface IDs on the query; they answer the query's interfaces in turn). The
// repository executes it as it executes stored queries, reading it through the same interfaces.
//
// Failures are raised with the vault server's error table under IKSSearchQuery. Threads: its creator's apartment.
#pragma once

#include "CNonPersistDocumentFilter.h"

#include <vaultsvc/KsSearch.h>

namespace edm {

class CNonPersistDocPresentationsView;
class CNonPersistDocRefView;

class CNonPersistSearchQuery final : public CNonPersistDocumentFilter,
                                     public IKSSearchQuery,
                                     public IKSSearchArea,
                                     public IKSFilterChangedDocuments,
                                     public IKSHybridPartsFilter {
 public:
  // A new query of section and module (its one reference to the caller as IUnknown). E_POINTER, E_OUTOFMEMORY,
  // raised on error.
  static HRESULT CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out);

  KS_FORWARD_TO_NONPERSIST

  // IKSDocumentFilter (the document filter's).
  HRESULT get_PropertyFilters(IDispatch** filters) override { return Filters(filters); }
  HRESULT NewPropertyFilter(BSTR name, IDispatch** filter) override { return NewFilter(name, filter); }
  HRESULT GetPropertyFilter(BSTR id, IDispatch** filter) override { return GetFilter(id, filter); }
  HRESULT get_DocumentTypes(IDispatch** types) override { return Types(types); }
  HRESULT get_ShowOutOfScopeDocs(VARIANT_BOOL* show) override { return GetShowOutOfScope(show); }
  HRESULT put_ShowOutOfScopeDocs(VARIANT_BOOL show) override { return PutShowOutOfScope(show); }
  // IKSSearchQuery: "" (S_FALSE) while unset; a null pattern is kept as "".
  HRESULT get_Wildcard(BSTR* pattern) override;
  HRESULT put_Wildcard(BSTR pattern) override;
  // IKSSearchArea: areas 0-2 (E_INVALIDARG, nothing kept); 0 and "" while unset.
  HRESULT put_SearchArea(LONG area, BSTR folderPath) override;
  HRESULT get_SearchArea(LONG* area) override;
  HRESULT get_LimitToFolderPath(BSTR* folderPath) override;
  // IKSFilterChangedDocuments: 0 means no limit (kept as VT_NULL); 0 while unset (S_FALSE).
  HRESULT get_IncludeDocumentsChangedSince(DATE* since) override;
  HRESULT put_IncludeDocumentsChangedSince(DATE since) override;
  // IKSHybridPartsFilter.
  HRESULT get_IncludeHybridParts(VARIANT_BOOL* include) override;
  HRESULT put_IncludeHybridParts(VARIANT_BOOL include) override;

 private:
  CNonPersistSearchQuery(IUnknown* section, IUnknown* module);
  ~CNonPersistSearchQuery() override;
  void* GetInterface(REFIID iid) override;

  CNonPersistDocRefView* refView_ = nullptr;                 // a part: deleted with the query
  CNonPersistDocPresentationsView* presentationsView_ = nullptr;  // a part: deleted with the query
};

}  // namespace edm
