// CNonPersistFolderSearchQuery: a folder search the repository hands out without storing it (the in-memory twin of
// the stored folder search query): property filters (transient filters in an in-memory collection), folder types
// (model objects in another), the OR switch, a name pattern, a search area, the switch that leaves plain folders
// out and a changed-since date. The repository executes it as it executes stored folder queries.
//
// Late-bound calls go through IKSFolderSearchQuery2's dispatch, and failures are raised with the vault server's
// error table under that interface. Threads: its creator's apartment.
#pragma once

#include "CKSNonPersistBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

class CNonPersistFolderSearchQuery final : public CKSNonPersistBase,
                                           public IKSFolderSearchQuery2,
                                           public IKSSearchArea,
                                           public IKSPropertySource,
                                           public IKSFilterChangedFolders {
 public:
  // A new query of section and module (its one reference to the caller as IUnknown). E_POINTER, E_OUTOFMEMORY,
  // raised on error.
  static HRESULT CreateInstanceDirect(CKSError& error, IUnknown* section, IUnknown* module, IUnknown** out);

  KS_FORWARD_TO_NONPERSIST

  // IKSFolderSearchQuery. The collections: E_POINTER, E_UNEXPECTED when the query could not make them.
  HRESULT get_PropertyFilters(IKSTableViewCollection** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) override;
  HRESULT get_FolderTypes(IKSTableViewCollection** types) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;
  // IKSFolderSearchQuery2.
  HRESULT get_Wildcard(BSTR* pattern) override;
  HRESULT put_Wildcard(BSTR pattern) override;
  HRESULT get_ExcludeBasicFolders(VARIANT_BOOL* exclude) override;
  HRESULT put_ExcludeBasicFolders(VARIANT_BOOL exclude) override;
  // IKSSearchArea: areas 0-2 (E_INVALIDARG, nothing kept).
  HRESULT put_SearchArea(LONG area, BSTR folderPath) override;
  HRESULT get_SearchArea(LONG* area) override;
  HRESULT get_LimitToFolderPath(BSTR* folderPath) override;
  // IKSPropertySource: the definitions folder conditions can test (the environment's of folder types).
  HRESULT GetPropertyDefs(IDispatch** definitions) override;
  // IKSFilterChangedFolders: 0 means no limit.
  HRESULT get_IncludeObjectsChangedSince(DATE* since) override;
  HRESULT put_IncludeObjectsChangedSince(DATE since) override;

 private:
  CNonPersistFolderSearchQuery(IUnknown* section, IUnknown* module);
  ~CNonPersistFolderSearchQuery() override = default;
  void* GetInterface(REFIID iid) override;
  HRESULT HandOut(IKSTableViewCollection* collection, IKSTableViewCollection** out);

  ComPtr<IKSTableViewCollection> filters_;
  ComPtr<IKSTableViewCollection> types_;
};

}  // namespace edm
