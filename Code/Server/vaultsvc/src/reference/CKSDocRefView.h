// CKSDocRefView: the reference view of a stored query (a facet of the owner's persistent object, set
// "KSDocRefViewPropertySet"): whether the query's documents are widened by the documents they reference or that
// reference them, one step or recursively, over one reference type or all. Not creatable by class ID: the owner
// builds it over its own section and object (Create) and applies it to its query (ApplyToQuery).
//
// Unbound, every method fails with KSEDM_E_DOCREFVIEWNOTINITIALIZED. Threads: the owner's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsReference.h>

namespace edm {

class CKSDocRefView final : public CKSEDMBase, public IKSDocRefView {
 public:
  explicit CKSDocRefView(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // A view over owner (a persistent object) in section; module: the owner (its object counter).
  static HRESULT Create(IUnknown* module, IUnknown* section, IUnknown* owner, IKSDocRefView** out);

  // query widened as the view says (unchanged, with a new reference, while the view is off).
  HRESULT ApplyToQuery(IKSObjectQuery* query, IKSObjectQuery** result);

  // IKSDocRefView
  HRESULT get_IncludeReferenced(LONG* include) override;
  HRESULT put_IncludeReferenced(LONG include) override;
  HRESULT get_DocRefDirection(LONG* direction) override;
  HRESULT put_DocRefDirection(LONG direction) override;
  HRESULT get_DocRefType(IDispatch** type) override;
  HRESULT put_DocRefType(IDispatch* type) override;

  // IPersistKSObject: a facet has no class of its own (E_NOTIMPL).
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSDocRefView() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT ReadSetting(const OLECHAR* path, LONG* value);
  HRESULT WriteSetting(const OLECHAR* path, LONG value);
};

}  // namespace edm
