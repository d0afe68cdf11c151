// CNonPersistDocumentFilter: the document-filter part of a transient search query (the in-memory twin of the
// stored document filter): the property filters (transient filters in an in-memory collection), the document types
// (model objects in another), whether documents out of the work-package scope are shown and whether the filters
// combine with OR. Never made alone: the search query derives it and answers IKSDocumentFilter through these
// members.
//
// Threads: its creator's apartment.
#pragma once

#include "CKSNonPersistBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>

namespace edm {

class CNonPersistDocumentFilter : public CKSNonPersistBase, public IKSDocumentFilterEx, public IKSPropertySource {
 public:
  // IKSDocumentFilterEx: "NPSDocumentFilter._LogicalOR" (FALSE while unset). E_POINTER.
  HRESULT get_LogicalOr(VARIANT_BOOL* logicalOr) override;
  HRESULT put_LogicalOr(VARIANT_BOOL logicalOr) override;
  // IKSPropertySource: the definitions a document filter can test (the environment's of document types).
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

 protected:
  CNonPersistDocumentFilter(IUnknown* section, IUnknown* module);
  ~CNonPersistDocumentFilter() override = default;

  // The slots of IKSDocumentFilter. The collections: E_POINTER for a null out pointer, E_UNEXPECTED when the
  // object could not make them.
  HRESULT Filters(IDispatch** filters);
  HRESULT NewFilter(BSTR name, IDispatch** filter);
  HRESULT GetFilter(BSTR key, IDispatch** filter);
  HRESULT Types(IDispatch** types);
  HRESULT GetShowOutOfScope(VARIANT_BOOL* show);
  HRESULT PutShowOutOfScope(VARIANT_BOOL show);

 private:
  ComPtr<IKSTableViewCollection> filters_;
  ComPtr<IKSTableViewCollection> types_;
};

// Reads name as a boolean for a getter: E_POINTER for a null out pointer; failures raised on object.
HRESULT KsReadTransientBool(CKSNonPersistBase& object, const OLECHAR* name, VARIANT_BOOL* value);
HRESULT KsWriteTransientBool(CKSNonPersistBase& object, const OLECHAR* name, VARIANT_BOOL value);

}  // namespace edm
