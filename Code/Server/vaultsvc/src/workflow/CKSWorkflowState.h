// CKSWorkflowState: one state of a workflow definition, over an object of class "KSWorkflowState" below the
// definition: its type (initial, ordinary, end; fixed when made), what a to-do person may do with the document
// there and how to-do persons and managers are chosen, the texts and icon of a document in it, revision rules,
// its consensus transition, the privileges attached to it, and the property assignments that run when a
// document reaches it (its part CICWorkflowPropAssignments, made each time it is bound; parts of an earlier
// binding live until the state goes). A privilege that document types have copies of ("<key>_<type>") is attached
// and given up together with the copies of every document type, so a state grants on documents of each type what
// it grants on documents. Its property source lists the property definitions of documents.
//
// Every operation fails with KSEDM_E_WORKFLOWSTATENOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"
#include "KsPartSlot.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowPropAssignments;

class CKSWorkflowState final : public CKSEDMBase,
                               public IKSWorkflowState,
                               public IKSPropertySource,
                               public KsEventSinkHostDefaults {
 public:
  explicit CKSWorkflowState(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound state (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkflowState** out);
  // A new state bound to newObject, named among definition's states, of the given type. Not linked below
  // definition. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                           const OLECHAR* name, LONG type, IKSWorkflowState** out);
  // Whether transition (any wrapper or persistent object) leaves state, or is its consensus transition.
  static HRESULT IsOutgoingTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition, bool* linked);
  static HRESULT IsConsensusTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition, bool* linked);
  // The option values a state takes for who becomes to-do person.
  static bool IsValidManagerOption(LONG option);

  // IKSWorkflowState
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT MakeUniqueTransitionName(BSTR name, BSTR* unique) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_Color(LONG* color) override;
  HRESULT put_Color(LONG color) override;
  HRESULT get_Type(LONG* type) override;
  HRESULT get_ConsensusTransition(IKSWorkflowTransition** transition) override;
  HRESULT putref_ConsensusTransition(IKSWorkflowTransition* transition) override;
  HRESULT get_AccessType(LONG* type) override;
  HRESULT SetAccessType(LONG type, VARIANT_BOOL allowMultipleToDo) override;
  HRESULT get_ManagerAndToDoPersonOption(LONG* option) override;
  HRESULT put_ManagerAndToDoPersonOption(LONG option) override;
  HRESULT get_AllowMultipleToDo(VARIANT_BOOL* value) override;
  HRESULT get_Privileges(IKSTableViewCollection** privileges) override;
  HRESULT get_AllowManualCreateRevision(VARIANT_BOOL* value) override;
  HRESULT put_AllowManualCreateRevision(VARIANT_BOOL value) override;
  HRESULT get_RetainRevisionAfterWFEnd(VARIANT_BOOL* value) override;
  HRESULT put_RetainRevisionAfterWFEnd(VARIANT_BOOL value) override;
  HRESULT get_NewRevisionNumbering(LONG* numbering) override;
  HRESULT put_NewRevisionNumbering(LONG numbering) override;
  HRESULT get_DocStatusText(BSTR* text) override;
  HRESULT put_DocStatusText(BSTR text) override;
  HRESULT get_DocToDoAction(BSTR* text) override;
  HRESULT put_DocToDoAction(BSTR text) override;
  HRESULT get_WorkflowDef(IDispatch** definition) override;
  HRESULT get_Transitions(LONG direction, IDispatch** transitions) override;
  HRESULT get_DocIconIndex(LONG* index) override;
  HRESULT put_DocIconIndex(LONG index) override;

  // IKSPropertySource: the environment's property definitions of documents.
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

  // IKSEventSinkHost of the privilege collection (tag kPrivilegesTag).
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  // After the change, a privilege that document types have copies of brings or takes the copies of every type,
  // through the same list, so that a reader of the list sees them.
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;

  static constexpr LONG kPrivilegesTag = 18;

  // IPersistKSObject: binds, then makes a new assignment list over the same object; the class ID's braced text.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWorkflowState() override;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKFLOWSTATENOTINITIALIZED); }
  // A privilege about to be added to or removed from the collection: the caller must be allowed to change the
  // configuration, and the item must be a privilege (its document-type copies follow once the change is made).
  HRESULT FollowPrivilegeChange(LONG tag, const VARIANT* item);
  // The name of a privilege that document types have copies of; empty for a plain privilege.
  HRESULT DocumentTypePrivilegeName(IUnknown* item, BSTR* name);
  // Links (adding) or unlinks the copy "<name>_<type>" of every document type that is not so already.
  HRESULT SyncDocumentTypePrivileges(BSTR name, bool adding);
  HRESULT SyncDocumentTypePrivilege(IKSObject* store, IKSObject* documentType, BSTR name, bool adding,
                                    IKSTableViewCollection* privileges);

  KsPartSlot<CICWorkflowPropAssignments> assignments_;
};

}  // namespace edm
