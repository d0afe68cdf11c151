// CICWorkflowPropAssignments: the list of the property assignments of one workflow state or transition. It is a
// part of its owner: the owner makes it, binds it to the owner's own persistent object and deletes it with
// itself (Destroy); every reference to the list counts on the owner, and every interface the list has not of its
// own is the owner's. It watches the owner's live assignment collection so that one property is not assigned
// twice under the owner.
//
// Every operation fails with KSEDM_E_WFPROPASSIGNMENTSNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the owner's apartment only.
#pragma once

#include "workflow/CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowPropAssignments final : public CKSWorkflowPart<IICWorkflowPropAssignments>,
                                         public KsEventSinkHostDefaults {
 public:
  // owner: the object that embeds the list (not counted: the list lives inside it); module: the owner's module.
  CICWorkflowPropAssignments(IUnknown* owner, IUnknown* module);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return Owner()->AddRef(); }
  ULONG Release() override { return Owner()->Release(); }

  // IICWorkflowPropAssignments
  HRESULT get_Assignments(IKSTableViewCollection** assignments) override;
  HRESULT NewAssignment(IDispatch* def, VARIANT* value, BSTR name, IICPropertyAssignment** assignment) override;
  HRESULT GetAssignment(BSTR id, IICPropertyAssignment** assignment) override;

  // IKSEventSinkHost: only an add is checked (a property already assigned under the owner is refused); removing
  // is never refused; the other events are taken without effect.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return S_OK; }

 protected:
  ~CICWorkflowPropAssignments() override = default;
};

}  // namespace edm
