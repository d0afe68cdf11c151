// CKSDocumentWorkflowInterlock: an interlock over documents, a stored document filter (property filters, document
// types, logical OR, out-of-scope documents, a name pattern) that a project definition holds, published as a
// search query so that the repository runs it like any other. Bound to its persistent object it builds its part
// (CKSWorkflowInterlock, the document kind) and hands out the part's IKSWorkflowInterlock and
// IKSWFInterlockEvaluationResult as its own; binding it again binds the part again.
//
// Every operation but GetClassID fails with KSEDM_E_WFINTERLOCKNOTINITIALIZED while unbound. Threads: the
// object's apartment.
#pragma once

#include "doctype/CKSDocumentFilter.h"
#include "CKSWorkflowInterlock.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSDocumentWorkflowInterlock final : public CKSDocumentFilter, public IKSSearchQuery {
 public:
  explicit CKSDocumentWorkflowInterlock(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound interlock (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSSearchQuery** out);
  // A new interlock bound to newObject, named among owner's interlocks (owner: the project definition's
  // persistent object), taking the documents of its project (source 2) at scope 1. Not linked below owner. A
  // failure is copied into creator.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSWorkflowInterlock** out);

  // IKSDocumentFilter: the base's, after this class's binding check.
  HRESULT get_PropertyFilters(IDispatch** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IDispatch** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IDispatch** filter) override;
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_ShowOutOfScopeDocs(VARIANT_BOOL* show) override;
  HRESULT put_ShowOutOfScopeDocs(VARIANT_BOOL show) override;
  // IKSSearchQuery
  HRESULT get_Wildcard(BSTR* pattern) override;
  HRESULT put_Wildcard(BSTR pattern) override;
  // IKSDocumentFilterEx
  HRESULT get_LogicalOr(VARIANT_BOOL* logicalOr) override;
  HRESULT put_LogicalOr(VARIANT_BOOL logicalOr) override;

  // IPersistKSObject: binds, then binds its part (built the first time) over the same object; the class ID's
  // braced text.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSDocumentWorkflowInterlock() override;
  void* GetInterface(REFIID iid) override;
  void* GetInterfaceNoAddRef(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFINTERLOCKNOTINITIALIZED); }
  // The live list *list that made (its maker's result) handed out, its Add and Remove put through the configuration
  // check (KsGuardConfigurationList); released and cleared when that fails.
  HRESULT GuardList(HRESULT made, IDispatch** list);
  // NotBound after clearing *out (may be null).
  template <class T>
  HRESULT NotBound(T** out) {
    if (out) *out = nullptr;
    return NotBound();
  }

  CKSWorkflowInterlock* part_ = nullptr;  // built at the first binding, deleted with the interlock

  template <class Host>
  friend HRESULT KsNewInterlock(CKSError&, IUnknown*, IUnknown*, IUnknown*, const OLECHAR*, IKSWorkflowInterlock**);
  template <class Host>
  friend HRESULT KsBindInterlockPart(Host&, IUnknown*, IUnknown*, bool);
  CKSWorkflowInterlock*& PartSlot() { return part_; }
};

}  // namespace edm
