// CICPropertyAssignment: one property assignment of a workflow state or transition, the model class over one
// persistent object of class "ICPropertyAssignment". It links one property definition and keeps the value as
// text, so that one property serves every property type; the value is typed when read, by the definition's
// type code. A text holding a "%" followed later by another "%" is a placeholder the workflow expands when it
// applies the assignment, so it is handed out as text.
//
// Under one owner no two assignments link the same property definition: SetAssignment refuses such a link, and the
// owner's list refuses to take such an assignment in (CICWorkflowPropAssignments).
//
// Every operation fails with KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer; failures of the object layer are passed on with their error information. Threads: the object's
// apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICPropertyAssignment final : public CKSEDMBase, public IICPropertyAssignment {
 public:
  explicit CICPropertyAssignment(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound assignment (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICPropertyAssignment** out);
  // A new assignment bound to newObject (a new persistent object of the class), named under owner (the owner's
  // persistent object; a taken name gives KSEDM_E_PROPERTYASSIGNMENTALREADYEXISTS, no name a generated one), set
  // to def and value. The object is not linked below owner. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner, IDispatch* def,
                           const VARIANT* value, const OLECHAR* name, IICPropertyAssignment** out);
  // KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED raised on wrapper when an assignment below owner (a persistent
  // object) already links the definition with that ID; failures of the object layer taken over.
  static HRESULT CheckNotAssigned(CKSEDMBase& wrapper, IUnknown* owner, REFGUID defId);
  // The ID of the definition an assignment object links; KSOM_E_CANNOTGETUNIQUECHILD taken over when none.
  static HRESULT LinkedDefinitionId(CKSEDMBase& wrapper, IUnknown* assignment, GUID* id);

  // Links def unless it is linked already; refused (nothing changed) when another assignment of the owner links it.
  HRESULT SetPropertyDef(IDispatch* def);

  // IICPropertyAssignment
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT get_PropertyDef(DKSPropertyDef2** def) override;
  HRESULT get_Value(VARIANT* value) override;
  HRESULT SetAssignment(IDispatch* def, VARIANT* value) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICPropertyAssignment() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_PROPERTYASSIGNMENTNOTINITIALIZED); }
  HRESULT StoreValue(const VARIANT* value);
};

}  // namespace edm
