// CKSDocumentFilter: the base of the model classes that select documents (search queries, navigation views,
// document workflow interlocks). It keeps the filter's data on the derived object's persistent object: property
// filters linked below it, the document types it is restricted to, and two switches (property filters combined
// with OR, out-of-scope documents shown). The derived class supplies its identity, its property set (which holds
// the two switches) and its interface chain, which begins with IKSDocumentFilter's six methods: it answers them
// with KS_DOCUMENT_FILTER_METHODS. The base answers IKSDocumentFilterEx and IKSPropertySource itself.
//
// Every operation fails with E_UNEXPECTED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"

#include <vaultsvc/KsDocumentType.h>

namespace edm {

class CKSDocumentFilter : public CKSEDMBase, public IKSDocumentFilterEx, public IKSPropertySource {
 public:
  // propertySetId: string id of the derived class's property set.
  CKSDocumentFilter(LONG propertySetId, IUnknown* module) : CKSEDMBase(propertySetId, module) {}

  // The six methods of IKSDocumentFilter, for the derived class's interface.
  HRESULT FilterPropertyFilters(IDispatch** filters);
  HRESULT FilterNewPropertyFilter(BSTR name, IDispatch** filter);
  HRESULT FilterGetPropertyFilter(BSTR id, IDispatch** filter);
  HRESULT FilterDocumentTypes(IDispatch** types);
  HRESULT FilterGetShowOutOfScopeDocs(VARIANT_BOOL* show);
  HRESULT FilterPutShowOutOfScopeDocs(VARIANT_BOOL show);

  // IKSDocumentFilterEx
  HRESULT get_LogicalOr(VARIANT_BOOL* logicalOr) override;
  HRESULT put_LogicalOr(VARIANT_BOOL logicalOr) override;
  // IKSPropertySource: the property definitions a filter over documents may use (the environment's).
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

 protected:
  ~CKSDocumentFilter() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
};

}  // namespace edm

// In the public section of a class derived from CKSDocumentFilter whose interface begins with IKSDocumentFilter.
#define KS_DOCUMENT_FILTER_METHODS                                                                               \
  HRESULT get_PropertyFilters(IDispatch** filters) override { return FilterPropertyFilters(filters); }           \
  HRESULT NewPropertyFilter(BSTR name, IDispatch** filter) override { return FilterNewPropertyFilter(name, filter); } \
  HRESULT GetPropertyFilter(BSTR id, IDispatch** filter) override { return FilterGetPropertyFilter(id, filter); } \
  HRESULT get_DocumentTypes(IDispatch** types) override { return FilterDocumentTypes(types); }                  \
  HRESULT get_ShowOutOfScopeDocs(VARIANT_BOOL* show) override { return FilterGetShowOutOfScopeDocs(show); }     \
  HRESULT put_ShowOutOfScopeDocs(VARIANT_BOOL show) override { return FilterPutShowOutOfScopeDocs(show); }
