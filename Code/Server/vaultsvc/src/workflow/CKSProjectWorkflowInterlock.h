// CKSProjectWorkflowInterlock: an interlock over folders, a stored query of property filters and folder types
// (combined with AND, or OR) that a project definition holds. Bound to its persistent object it builds its part
// (CKSWorkflowInterlock, the project kind) and hands out the part's IKSWorkflowInterlock and
// IKSWFInterlockEvaluationResult as its own; binding it again binds the part again.
//
// Every operation fails with KSEDM_E_WFINTERLOCKNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "CKSWorkflowInterlock.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSProjectWorkflowInterlock final : public CKSEDMBase, public IKSFolderSearchQuery {
 public:
  explicit CKSProjectWorkflowInterlock(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound interlock (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSFolderSearchQuery** out);
  // A new interlock bound to newObject, named among owner's interlocks (owner: the project definition's
  // persistent object), with source 0 and scope 0. Not linked below owner. A failure is copied into creator.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSWorkflowInterlock** out);

  // IKSFolderSearchQuery
  HRESULT get_PropertyFilters(IKSTableViewCollection** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IKSPropertyFilter** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IKSPropertyFilter** filter) override;
  HRESULT get_FolderTypes(IKSTableViewCollection** types) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;

  // IPersistKSObject: binds, then binds its part (built the first time) over the same object; the class ID's
  // braced text.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSProjectWorkflowInterlock() override;
  void* GetInterface(REFIID iid) override;
  void* GetInterfaceNoAddRef(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFINTERLOCKNOTINITIALIZED); }

  CKSWorkflowInterlock* part_ = nullptr;  // built at the first binding, deleted with the interlock

  template <class Host>
  friend HRESULT KsNewInterlock(CKSError&, IUnknown*, IUnknown*, IUnknown*, const OLECHAR*, IKSWorkflowInterlock**);
  template <class Host>
  friend HRESULT KsBindInterlockPart(Host&, IUnknown*, IUnknown*, bool);
  CKSWorkflowInterlock*& PartSlot() { return part_; }
};

}  // namespace edm
