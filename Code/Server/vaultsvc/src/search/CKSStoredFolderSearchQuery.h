// CKSStoredFolderSearchQuery: a user's saved search for folders, over an object of class "KSFolderSearchQuery"
// filed below its owner over a link class folded from the user's name (each user sees only his own): property
// filters over folder properties, folder types, a logical OR switch, a name pattern, a search area and a switch
// that leaves plain folders (without folder type) out. The repository executes it (CKSFolderQueryBuilder).
//
// Every operation but GetClassID fails with KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED while unbound. Threads: the
// object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsSearch.h>

namespace edm {

class CKSStoredFolderSearchQuery final : public CKSEDMBase,
                                         public IKSStoredFolderSearchQuery,
                                         public IKSSearchArea,
                                         public IKSPropertySource {
 public:
  explicit CKSStoredFolderSearchQuery(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound query (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new query bound to newObject, named among the section user's folder queries below owner. Not linked below
  // owner: the creator links it over ScopeLink. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSStoredFolderSearchQuery** out);
  // The link class from the owner to the section user's folder queries. E_UNEXPECTED raised while unbound.
  HRESULT ScopeLink(GUID* link);

  // IKSFolderSearchQuery
  HRESULT get_PropertyFilters(IKSTableViewCollection** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) override;
  HRESULT get_FolderTypes(IKSTableViewCollection** types) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;
  // IKSFolderSearchQuery2
  HRESULT get_Wildcard(BSTR* pattern) override;
  HRESULT put_Wildcard(BSTR pattern) override;
  HRESULT get_ExcludeBasicFolders(VARIANT_BOOL* exclude) override;
  HRESULT put_ExcludeBasicFolders(VARIANT_BOOL exclude) override;
  // IKSStoredFolderSearchQuery
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  // IKSSearchArea
  HRESULT put_SearchArea(LONG area, BSTR folderPath) override;
  HRESULT get_SearchArea(LONG* area) override;
  HRESULT get_LimitToFolderPath(BSTR* folderPath) override;
  // IKSPropertySource: the property definitions folder conditions may use (the environment's for folders).
  HRESULT GetPropertyDefs(IDispatch** definitions) override;
  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSStoredFolderSearchQuery() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED); }
  // The binding check, then E_POINTER raised for a null out pointer; *out cleared.
  template <class T>
  HRESULT Start(T* out) {
    if (!Bound()) return NotBound();
    if (!out) return Error().Raise(E_POINTER);
    *out = T{};
    return S_OK;
  }
};

}  // namespace edm
