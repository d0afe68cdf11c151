// CKSWorkPackageTemplate: a work-area template, the kind of a work area: its names and description, whether its work
// areas keep history, may be made at vault level and isolate their work, what happens to imported documents, and
// above all the state machine every work area of the kind follows (its states and transitions, children of the
// template). A template owns the object-layer class of its work areas (made with it, named like it) and the
// privileges that carry its internal name in their keys: the six work-area privileges, its edit privilege (the
// class's "_CAN_EDIT") and one execute privilege per transition.
//
// The same class serves as the view of one work area's own settings: bound to the work area's object it reads and
// writes the work area's property set, its states and transitions are the work area's copies, and the operations
// that only make sense for a template answer E_NOTIMPL. The view is chosen when the object is made.
//
// A template is a shared definition, the vault's configuration: each write of it (names, settings, security, the
// editor's data, new states and transitions and the changes of its state and transition lists) needs the right to
// change the configuration. The settings view writes the work area it is bound to, under the work area's own rights.
//
// Changes that span several object-layer calls (renaming, a new state or transition, the isolation mode of a work
// area) mark the section's transaction for rollback when they fail part-way, so that no half of them is committed.
//
// Every operation fails with KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "edm/CKSRBSDefinition.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsWorkTemplate.h>

namespace edm {

class CKSWorkPackageTemplate final : public CKSRBSDefinition,
                                     public IKSWorkPackageTemplate3,
                                     public IKSWorkIsolationMode2,
                                     public KsEventSinkHostDefaults {
 public:
  CKSWorkPackageTemplate(IUnknown* module, bool workAreaView);

  KS_FORWARD_TO_CKSBASE

  // An unbound template (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkPackageTemplate** out);
  // A template (or, with workAreaView, a work area's settings view) bound to object in the object's own section.
  // A failure is copied into creator and returned.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object, bool workAreaView,
                                     IKSWorkPackageTemplate** out);
  // A new template bound to newObject, named among environment's templates, with its own class, column collection
  // and edit privilege. Not linked below environment. A failure is copied into creator and returned; what was made
  // is left to the caller's transaction.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                           const OLECHAR* name, IKSWorkPackageTemplate** out);

  bool IsWorkAreaView() const { return workAreaView_; }

  // The checks of the template hierarchy (history settings agree; no cycles). start: a template or, with
  // startIsState, a state. down: the templates below start must not maintain history when value is FALSE;
  // up: the templates above start must maintain history when value is TRUE.
  static HRESULT CheckHistoryHierarchy(CKSEDMBase& wrapper, IUnknown* start, bool startIsState, bool down,
                                       VARIANT_BOOL value);
  // The execute-transition privilege's key and display name of transition in owner (a template or work area).
  static HRESULT BuildPrivilegeName(CKSEDMBase& wrapper, UINT keyId, IUnknown* owner,
                                    IKSWorkPackageTransition* transition, BSTR* key, BSTR* displayName);
  // Makes (or finds) the template's edit privilege and makes it the "_CAN_EDIT" privilege of the template's class.
  static HRESULT CreateEditPrivilege(CKSEDMBase& wrapper, IUnknown* section, IUnknown* templateObject);

  // IKSWorkPackageTemplate
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_States(IDispatch** states) override;
  HRESULT NewState(BSTR name, IKSWorkPackageState** state) override;
  HRESULT GetState(BSTR reference, IKSWorkPackageState** state) override;
  HRESULT get_InitialState(IKSWorkPackageState** state) override;
  HRESULT get_Transitions(IDispatch** transitions) override;
  HRESULT NewTransition(BSTR name, IKSWorkPackageTransition** transition) override;
  HRESULT GetTransition(BSTR reference, IKSWorkPackageTransition** transition) override;
  HRESULT get_MaintainHistory(VARIANT_BOOL* value) override;
  HRESULT put_MaintainHistory(VARIANT_BOOL value) override;
  HRESULT get_RetainHistory(VARIANT_BOOL* value) override;
  HRESULT put_RetainHistory(VARIANT_BOOL value) override;
  HRESULT get_VaultLevelAllowed(VARIANT_BOOL* value) override;
  HRESULT put_VaultLevelAllowed(VARIANT_BOOL value) override;
  HRESULT get_GUIData(VARIANT* data) override;
  HRESULT put_GUIData(VARIANT data) override;
  HRESULT get_SecurityData(VARIANT* data) override;
  HRESULT put_SecurityData(VARIANT data) override;
  HRESULT get_AccessRights(LONG* rights) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get_ColumnPropertyDefCollection(IDispatch** collection) override;
  HRESULT get_Class(IDispatch** cls) override;
  HRESULT Validate() override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_WorkIsolationMode(VARIANT_BOOL* value) override;
  HRESULT put_WorkIsolationMode(VARIANT_BOOL value) override;

  // IKSWorkIsolationMode (the isolation mode as above)
  HRESULT get_OnImportDocument(LONG* value) override;
  HRESULT put_OnImportDocument(LONG value) override;

  // IKSEventSinkHost of the state (tag 1) and transition (tag 0) collections.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;

  // IPersistKSObject: binds, then makes a new reference view over the same object; the class ID's braced text.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWorkPackageTemplate() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED); }
  // Before every write: KSEDM_E_WORKPACKAGETEMPLATENOTINITIALIZED raised while unbound; a template then goes through
  // the configuration check (E_ACCESSDENIED raised), a work area's settings view passes.
  HRESULT CheckWrite();
  UINT MaintainHistoryId() const;
  UINT RetainHistoryId() const;
  HRESULT InitializeNew(const OLECHAR* name, IUnknown* environment);
  HRESULT CreateOwnClass(IKSClass** cls);
  HRESULT OwnClass(IKSClass** cls);
  HRESULT ColumnCollectionObject(IKSObject** columns);
  HRESULT EnvironmentObject(IUnknown** environment);
  HRESULT RenamePrivileges(const OLECHAR* newName);
  HRESULT ValidateStates();
  HRESULT ValidateTransitions();
  HRESULT CheckStateLinks(IKSObject* state, bool outgoing);
  HRESULT CheckReachability(const ComPtr<IKSObjectQuery>& states, bool forward);
  HRESULT SetWorkAreaIsolation(VARIANT_BOOL value);

  const bool workAreaView_;
  ComPtr<IKSDocRefView> view_;
};

}  // namespace edm
