// CNonPersistDocPresentationsView: the presentations view of a transient search query, the in-memory twin of a
// stored query's presentations view: whether the drawings presenting the query's documents are found too, the
// document and presentation extension filters ("|"-separated), and the reference types to follow, an in-memory
// collection. It is a part of its query (the delegate): references to it count on the query, and the query answers
// what the view does not.
//
// Threads: the query's apartment.
#pragma once

#include "CKSNonPersistBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsReference.h>

namespace edm {

class CNonPersistDocPresentationsView final : public CKSNonPersistBase, public IKSDocPresentationsView {
 public:
  // A view that is a part of delegate, deleted by it (Destroy). E_POINTER, E_OUTOFMEMORY (raised on error). A
  // collection of reference types that cannot be made leaves the view without one.
  static HRESULT Create(CKSError& error, IUnknown* delegate, IUnknown* section, IUnknown* module,
                        CNonPersistDocPresentationsView** out);

  KS_FORWARD_TO_NONPERSIST

  // IKSDocPresentationsView. Getters: E_POINTER for a null out pointer; never set: FALSE, "" (S_FALSE). A null
  // filter is kept as "". DocRefTypes: the view's collection (E_UNEXPECTED when it has none). SetDefaults: the
  // default extension lists, and the vault's part-of reference types as the view's types
  // (KsApplyDefaultExtensionLists).
  HRESULT get_IncludePresentations(VARIANT_BOOL* include) override;
  HRESULT put_IncludePresentations(VARIANT_BOOL include) override;
  HRESULT get_DocFileExtMatchFilter(BSTR* filter) override;
  HRESULT put_DocFileExtMatchFilter(BSTR filter) override;
  HRESULT get_PresentationFileExtMatchFilter(BSTR* filter) override;
  HRESULT put_PresentationFileExtMatchFilter(BSTR filter) override;
  HRESULT get_DocRefTypes(IDispatch** types) override;
  HRESULT SetDefaults() override;

 private:
  CNonPersistDocPresentationsView(IUnknown* delegate, IUnknown* section, IUnknown* module);
  ~CNonPersistDocPresentationsView() override = default;
  void* GetInterface(REFIID iid) override;
  HRESULT ReadFilter(const OLECHAR* name, BSTR* filter);
  HRESULT WriteFilter(const OLECHAR* name, BSTR filter);

  ComPtr<IKSTableViewCollection> types_;
};

}  // namespace edm
