// CKSWorkflowFilter: what workflow transitions and project workflow transitions share. Its own interface is the
// transition's conditions (CKSWorkflowCondition) and the flag that combines them with OR. Beside that it keeps
// the transition's two parts, made each time it is bound and answered for their interfaces: its interlock
// filter (CICWorkflowInterlockFilter, combining flag in the transition's own property set) and its
// property-assignment list (CICWorkflowPropAssignments); and its place in the graph of its kind: the definition
// that holds it, the source state that it leaves and the target state it leads to. Never made on its own; the
// class deriving from it names its graph's kind and its property set. Its property source lists what the
// conditions can test.
//
// Every operation fails with KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "edm/KsEdmCodes.h"
#include "KsPartSlot.h"
#include "KsWorkflowGraph.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowInterlockFilter;
class CICWorkflowPropAssignments;

class CKSWorkflowFilter : public CKSEDMBase, public IKSWorkflowFilter, public IKSPropertySource {
 public:
  // IKSWorkflowFilter
  HRESULT get_Conditions(IKSTableViewCollection** conditions) override;
  HRESULT NewCondition(BSTR name, IKSWorkflowCondition** condition) override;
  HRESULT GetCondition(BSTR id, IKSWorkflowCondition** condition) override;
  HRESULT get_LogicalOr(VARIANT_BOOL* value) override;
  HRESULT put_LogicalOr(VARIANT_BOOL value) override;

  // IKSPropertySource: what the conditions can test (the definitions of documents, or of folders for a project
  // workflow, whose conditions test the project folder).
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

  // IPersistKSObject: binds, then makes new parts over the same object.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

 protected:
  CKSWorkflowFilter(const KsWorkflowGraphKind& kind, IUnknown* module, LONG propertySetId);
  ~CKSWorkflowFilter() override;

  // The filter's and the parts' faces (null for another iid, or for a part while never bound).
  void* FilterInterface(REFIID iid);
  // Binds a new transition to newObject and names it among definition's transitions; links it below source and
  // above target, each when given (any face).
  HRESULT InitializeNew(IUnknown* newObject, IUnknown* definition, const OLECHAR* name, IUnknown* source,
                        IUnknown* target);
  // The source state (a parent) or the target state (the child); KSEDM_E_NOSOURCEWORKFLOWSTATEASSIGNED /
  // KSEDM_E_NOTARGETWORKFLOWSTATEASSIGNED raised when there is none. StateWrapper: as the kind's state interface.
  HRESULT StateObject(bool source, IKSObject** state);
  HRESULT StateWrapper(bool source, IDispatch** state);

  // Writes how equivalent transitions are told apart: 0-3, another value raises E_INVALIDARG.
  HRESULT PutEquivalenceType(LONG type);

  const KsWorkflowGraphKind& Kind() const { return kind_; }
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED); }

 private:
  HRESULT LinkEnd(bool source, IUnknown* state);

  const KsWorkflowGraphKind& kind_;
  KsPartSlot<CICWorkflowInterlockFilter> interlockFilter_;
  KsPartSlot<CICWorkflowPropAssignments> assignments_;
};

}  // namespace edm
