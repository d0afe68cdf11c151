// CKSDocPresentationsView: the presentations view of a stored query (a facet of the owner's persistent object, set
// "KSDocPresentationsViewPropertySet"): when on, the query's documents whose names end with one of the document
// extensions are joined by the documents that reference them over the view's reference types and whose names end
// with one of the presentation extensions (the drawings that present a model). Not creatable by class ID: the
// owner builds it over its own section and object (Create) and applies it to its query (ApplyToQuery).
//
// An extension filter is tokens separated by "|" (empty tokens skipped); an empty filter, and a view without
// reference types, restrict nothing. Unbound, every method fails with KSEDM_E_DOCPRESENTATIONSVIEWNOTINITIALIZED.
// Threads: the owner's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsReference.h>

namespace edm {

class CKSDocPresentationsView final : public CKSEDMBase, public IKSDocPresentationsView {
 public:
  explicit CKSDocPresentationsView(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // A view over owner (a persistent object) in section; module: the owner (its object counter).
  static HRESULT Create(IUnknown* module, IUnknown* section, IUnknown* owner, IKSDocPresentationsView** out);

  // query widened by the presentations of its documents (unchanged, with a new reference, while the view is off).
  // flags: passed to the object layer's selections.
  HRESULT ApplyToQuery(IKSObjectQuery* query, LONG flags, IKSObjectQuery** result);
  // The objects of query whose display names end with one of filter's extensions (an empty filter: all of them);
  // E_INVALIDARG for a filter of separators only.
  HRESULT FilterByExtension(IKSObjectQuery* query, const OLECHAR* filter, LONG flags, IKSObjectQuery** result);

  // IKSDocPresentationsView
  HRESULT get_IncludePresentations(VARIANT_BOOL* include) override;
  HRESULT put_IncludePresentations(VARIANT_BOOL include) override;
  HRESULT get_DocFileExtMatchFilter(BSTR* filter) override;
  HRESULT put_DocFileExtMatchFilter(BSTR filter) override;
  HRESULT get_PresentationFileExtMatchFilter(BSTR* filter) override;
  HRESULT put_PresentationFileExtMatchFilter(BSTR filter) override;
  HRESULT get_DocRefTypes(IDispatch** types) override;
  HRESULT SetDefaults() override;

  // IPersistKSObject: a facet has no class of its own (E_NOTIMPL).
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSDocPresentationsView() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NeedBound();
  HRESULT ReadText(const OLECHAR* path, BSTR* text);
  HRESULT WriteText(const OLECHAR* path, const OLECHAR* text);
  // The class IDs of the view's reference types; all when it has none.
  HRESULT TypeFilter(struct KsDocRefFilter* filter);
};

}  // namespace edm
