// CNonPersistDocRefView: the reference view of a transient search query, the in-memory twin of a stored query's
// reference view: whether the query's documents are widened by the documents they reference or that reference
// them (0 to 2, as the stored view means them), and over which one reference type. It is a part of its query
// (the delegate): references to it count on the query, and the query answers what the view does not.
//
// Threads: the query's apartment.
#pragma once

#include "CKSNonPersistBase.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsReference.h>

namespace edm {

class CNonPersistDocRefView final : public CKSNonPersistBase, public IKSDocRefView {
 public:
  // A view that is a part of delegate, deleted by it (Destroy). E_POINTER, E_OUTOFMEMORY (raised on error).
  static HRESULT Create(CKSError& error, IUnknown* delegate, IUnknown* section, IUnknown* module,
                        CNonPersistDocRefView** out);

  KS_FORWARD_TO_NONPERSIST

  // IKSDocRefView. The getters: E_INVALIDARG for a null out pointer. The two settings take 0, 1 and 2 only
  // (E_INVALIDARG, nothing kept); never set they read 0. DocRefType: KSEDM_E_NODOCREFTYPEASSOCIATED while none is
  // held; put keeps the type given (null: none).
  HRESULT get_IncludeReferenced(LONG* include) override;
  HRESULT put_IncludeReferenced(LONG include) override;
  HRESULT get_DocRefDirection(LONG* direction) override;
  HRESULT put_DocRefDirection(LONG direction) override;
  HRESULT get_DocRefType(IDispatch** type) override;
  HRESULT put_DocRefType(IDispatch* type) override;

 private:
  CNonPersistDocRefView(IUnknown* delegate, IUnknown* section, IUnknown* module);
  ~CNonPersistDocRefView() override = default;
  void* GetInterface(REFIID iid) override;
  HRESULT ReadSetting(const OLECHAR* name, LONG* value);
  HRESULT WriteSetting(const OLECHAR* name, LONG value);

  ComPtr<IDispatch> type_;
};

}  // namespace edm
