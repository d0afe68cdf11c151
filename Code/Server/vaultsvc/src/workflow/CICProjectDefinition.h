// CICProjectDefinition: one kind of project of a vault, over an object of class "ICProjectDefinition" below the
// environment's object: the project workflow definition its project folders move through (CICProjectWorkflowDef,
// made together with it), the folder type of its project folders, whether a project of it may stand at the top,
// its sub-project definitions (never in a cycle) and its workflow interlocks. Its reroute privilege is keyed
// "_PROJECT_WORKFLOW_REROUTE_WITHIN_<internal name>" and follows the internal name.
// Interlocks are of two kinds: over folders (kind 0, CKSProjectWorkflowInterlock) and over documents (kind 1,
// CKSDocumentWorkflowInterlock).
//
// A null out pointer gives E_POINTER; every other operation fails with KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED
// while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsWorkflow.h>

struct IKSEngineQuery;

namespace edm {

class CICProjectDefinition final : public CKSEDMBase, public IICProjectDefinition,
                                   public KsEventSinkHostDefaults {
 public:
  explicit CICProjectDefinition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound definition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICProjectDefinition** out);
  // A new definition bound to newObject, named among owner's project definitions (owner: the environment's
  // persistent object; E_INVALIDARG when null), with its new project workflow definition. Not linked below
  // owner. A failure is copied into creator and returned; objects made so far are left to the caller's
  // transaction.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IICProjectDefinition** out);
  // The project folders of definition (any face): those whose "__WORKFLOW_PROJECT" holds its ID text.
  static HRESULT QueryFoldersUsingDefinition(CKSEDMBase& wrapper, IUnknown* definition, IKSObjectQuery** folders);

  // IICProjectDefinition
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT putref_FolderType(IDispatch* folderType) override;
  HRESULT get_FolderType(IDispatch** folderType) override;
  HRESULT get_WorkflowDef(IICProjectWorkflowDef** definition) override;
  HRESULT get_AllowTopLevel(VARIANT_BOOL* value) override;
  HRESULT put_AllowTopLevel(VARIANT_BOOL value) override;
  HRESULT get_SubProjectDefinitions(IKSTableViewCollection** definitions) override;
  HRESULT get_WorkflowInterlocks(IKSTableViewCollection** interlocks) override;
  HRESULT AddWorkflowInterlock(LONG kind, BSTR name, IKSWorkflowInterlock** interlock) override;
  HRESULT GetAvailableSubProjectDefinitions(IKSTableViewROCollection** definitions) override;

  // IKSEventSinkHost of the sub-project collection (tag 0): what joins it must not close a cycle. Who may change
  // the definition's lists at all is their guard's (KsGuardConfigurationList).
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) override {
    if (allowed) *allowed = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return S_OK; }

  // IPersistKSObject: the class ID's braced text (no binding needed).
  HRESULT GetClassID(BSTR* text) override;

  static constexpr LONG kSubProjectsTag = 0;

 protected:
  ~CICProjectDefinition() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED); }
  // Makes and links the definition's project workflow definition (a new one).
  HRESULT MakeWorkflowDef();
  // Gives the class of folderType's objects (a persistent object) the project workflow's property set.
  HRESULT AddProjectPropertiesToClassOf(IKSObject* folderType);
  // The project definitions that may become sub-projects: all of the vault's but this one and those that hold
  // it as sub-project, directly or further up.
  HRESULT CandidateSet(IKSEngineQuery** candidates);
};

}  // namespace edm
