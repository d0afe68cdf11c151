// CKSSearchQuery: a stored document search of a vault, over an object of class "KSStoredSearchQuery" (a user's
// own query, filed below its owner over a link class folded from the user's name, so that each user sees only his
// own) or "KSGlobalSearchQuery" (shared by the vault's users, each execution guarded by the query's privilege
// "PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_<internal name>"). The flavour is fixed when the wrapper is made.
//
// It is a document filter (property filters, document types, logical OR, out-of-scope documents; CKSDocumentFilter)
// with a name pattern, a search area, a "changed since" date, a hybrid-parts switch, a result column set and
// settings kept for clients. The repository executes it, reading its settings through these interfaces
// (KsReadSearchDefinition).
//
// Every operation but GetClassID and the changed-since pair fails with KSEDM_E_SEARCHQUERYNOTINITIALIZED while
// unbound. Threads: the object's apartment.
#pragma once

#include "doctype/CKSDocumentFilter.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsSearch.h>

namespace edm {

class CKSSearchQuery final : public CKSDocumentFilter,
                             public IKSGlobalSearchQuery,
                             public IKSSearchArea,
                             public IKSFilterChangedDocuments,
                             public IKSHybridPartsFilter {
 public:
  CKSSearchQuery(IUnknown* module, bool global);

  KS_FORWARD_TO_CKSBASE

  // An unbound query of the flavour (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  static HRESULT CreateGlobalInstanceDirect(IUnknown* module, IUnknown** out);
  // A new query bound to newObject and named among owner's queries of its scope (a stored query: the section
  // user's own). Not linked below owner: the creator links it over ScopeLink. A shared query has its result
  // column set from the start. A failure is copied into creator and returned.
  static HRESULT CreateStored(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                              const OLECHAR* name, IKSStoredSearchQuery** out);
  static HRESULT CreateGlobal(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                              const OLECHAR* name, IKSGlobalSearchQuery** out);

  // The link class from the owner to queries of this flavour for the section's user. E_UNEXPECTED raised while
  // unbound; the section's failure to name its user taken over.
  HRESULT ScopeLink(GUID* link);

  // IKSDocumentFilter: the base's, with this class's binding check.
  HRESULT get_PropertyFilters(IDispatch** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IDispatch** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IDispatch** filter) override;
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_ShowOutOfScopeDocs(VARIANT_BOOL* show) override;
  HRESULT put_ShowOutOfScopeDocs(VARIANT_BOOL show) override;
  // IKSSearchQuery
  HRESULT get_Wildcard(BSTR* pattern) override;
  HRESULT put_Wildcard(BSTR pattern) override;
  // IKSStoredSearchQuery
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_PropertyDefCollection(IDispatch** collection) override;
  HRESULT get_ContextGlobal(VARIANT_BOOL* value) override;
  HRESULT put_ContextGlobal(VARIANT_BOOL value) override;
  HRESULT get_SortOn(LONG* value) override;
  HRESULT put_SortOn(LONG value) override;
  HRESULT get_Published(VARIANT_BOOL* value) override;
  HRESULT put_Published(VARIANT_BOOL value) override;
  HRESULT get_Caption(BSTR* text) override;
  HRESULT put_Caption(BSTR text) override;
  HRESULT get_AllowQuickSearch(VARIANT_BOOL* value) override;
  HRESULT put_AllowQuickSearch(VARIANT_BOOL value) override;
  HRESULT get_DefaultQuickSearchOperator(LONG* code) override;
  HRESULT put_DefaultQuickSearchOperator(LONG code) override;
  HRESULT get_ShowPropertyFilters(VARIANT_BOOL* value) override;
  HRESULT put_ShowPropertyFilters(VARIANT_BOOL value) override;
  HRESULT get_EditPropertyFilters(VARIANT_BOOL* value) override;
  HRESULT put_EditPropertyFilters(VARIANT_BOOL value) override;

  // IKSDocumentFilterEx and IKSPropertySource, with this class's binding check.
  HRESULT get_LogicalOr(VARIANT_BOOL* logicalOr) override;
  HRESULT put_LogicalOr(VARIANT_BOOL logicalOr) override;
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

  // IKSSearchArea
  HRESULT put_SearchArea(LONG area, BSTR folderPath) override;
  HRESULT get_SearchArea(LONG* area) override;
  HRESULT get_LimitToFolderPath(BSTR* folderPath) override;
  // IKSFilterChangedDocuments: no binding check of their own (the property access fails with E_UNEXPECTED).
  HRESULT get_IncludeDocumentsChangedSince(DATE* since) override;
  HRESULT put_IncludeDocumentsChangedSince(DATE since) override;
  // IKSHybridPartsFilter
  HRESULT get_IncludeHybridParts(VARIANT_BOOL* include) override;
  HRESULT put_IncludeHybridParts(VARIANT_BOOL include) override;

  // IPersistKSObject: the flavour's class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSSearchQuery() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_SEARCHQUERYNOTINITIALIZED); }
  // NotBound after clearing *out (may be null).
  template <class T>
  HRESULT NotBound(T** out) {
    if (out) *out = nullptr;
    return NotBound();
  }
  HRESULT GetBool(UINT nameId, VARIANT_BOOL* value);
  HRESULT PutBool(UINT nameId, VARIANT_BOOL value);
  HRESULT GetLong(UINT nameId, LONG* value);
  HRESULT PutLong(UINT nameId, LONG value);
  HRESULT GetText(UINT nameId, BSTR* text, HRESULT nullHr = E_POINTER);
  HRESULT PutText(UINT nameId, BSTR text);
  HRESULT Name(BSTR name);
  template <class Face>
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, bool global, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, Face** out);

  const bool global_;
};

}  // namespace edm
