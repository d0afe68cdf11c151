// CKSWorkPackageState: one state of a work-area template's state machine, or of a work area's own copy of it: its
// kind (initial, intermediate, end), whether changes go through sub-work areas only, five security items, its own
// role-based enclosure, the transitions that leave it and the templates whose work areas may be made below a work
// area in this state. The state vets additions to the last list so that the template hierarchy stays free of
// cycles and agrees in its history settings.
//
// A template's state is the vault's configuration: each write of it (names, settings, security items and the
// changes of its lists) needs the right to change the configuration; a work area's copy is written under the work
// area's own rights (KsCheckWorkMachineWrite).
//
// Every operation fails with KSEDM_E_WORKPACKAGESTATENOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "CKSEnclosureForward.h"
#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsWorkTemplate.h>

namespace edm {

class CKSWorkPackageState final : public CKSEDMBase,
                                  public IKSWorkPackageState,
                                  public CKSEnclosureForward,
                                  public KsEventSinkHostDefaults {
 public:
  explicit CKSWorkPackageState(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound state (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkPackageState** out);
  // A state bound to object in the object's own section. A failure is copied into creator and returned.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object, IKSWorkPackageState** out);
  // A new state bound to newObject and named among owner's states. Not linked below owner. A failure is copied
  // into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSWorkPackageState** out);
  // S_OK unless templateObject is the owner of state or above it in the template hierarchy
  // (KSEDM_E_CIRCULAR_REFERENCE raised on wrapper).
  static HRESULT CheckNotAncestor(CKSEDMBase& wrapper, IUnknown* state, IUnknown* templateObject);

  // IKSWorkPackageState
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Kind(LONG* kind) override;
  HRESULT put_Kind(LONG kind) override;
  HRESULT get_RequireChangeThroughSubWP(VARIANT_BOOL* value) override;
  HRESULT put_RequireChangeThroughSubWP(VARIANT_BOOL value) override;
  HRESULT get_SecurityData1(VARIANT* data) override { return GetItemSecurity(1, data); }
  HRESULT put_SecurityData1(VARIANT data) override { return PutItemSecurity(1, data); }
  HRESULT get_SecurityData2(VARIANT* data) override { return GetItemSecurity(2, data); }
  HRESULT put_SecurityData2(VARIANT data) override { return PutItemSecurity(2, data); }
  HRESULT get_AccessRights1(LONG* rights) override { return GetItemRights(1, rights); }
  HRESULT get_AccessRights2(LONG* rights) override { return GetItemRights(2, rights); }
  HRESULT get_SecurityData3(VARIANT* data) override { return GetItemSecurity(3, data); }
  HRESULT put_SecurityData3(VARIANT data) override { return PutItemSecurity(3, data); }
  HRESULT get_SecurityData4(VARIANT* data) override { return GetItemSecurity(4, data); }
  HRESULT put_SecurityData4(VARIANT data) override { return PutItemSecurity(4, data); }
  HRESULT get_AccessRights3(LONG* rights) override { return GetItemRights(3, rights); }
  HRESULT get_AccessRights4(LONG* rights) override { return GetItemRights(4, rights); }
  HRESULT get_SecurityData0(VARIANT* data) override { return GetItemSecurity(0, data); }
  HRESULT put_SecurityData0(VARIANT data) override;
  HRESULT get_AccessRights0(LONG* rights) override { return GetItemRights(0, rights); }
  HRESULT get_OutgoingTransitions(IDispatch** transitions) override;
  HRESULT GetTransition(BSTR reference, IKSWorkPackageTransition** transition) override;
  HRESULT get_AllowedTemplates(IDispatch** templates) override;
  HRESULT GetTemplate(BSTR reference, IKSWorkPackageTemplate** workTemplate) override;
  HRESULT get_Template(IKSWorkPackageTemplate** workTemplate) override;
  HRESULT MakeUniqueTransitionName(BSTR name, BSTR* unique) override;


  // IKSEventSinkHost of the allowed templates (tag 1); handed to that collection only.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG, REFIID, IUnknown*) override { return S_OK; }

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWorkPackageState() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKPACKAGESTATENOTINITIALIZED); }
  // Before every write (KsCheckWorkMachineWrite): unbound, or a template's state for one who may not change the
  // configuration, raised.
  HRESULT CheckWrite();
  HRESULT Security(IKSObjectSecurity** security);
  // CKSEnclosureForward: IKSRoleBasedEnclosure is the persistent object's own enclosure.
  HRESULT OwnEnclosure(IKSRoleBasedEnclosure2** enclosure) override;
  CKSError& EnclosureError() override { return Error(); }
  HRESULT GetItemSecurity(LONG item, VARIANT* data);
  HRESULT PutItemSecurity(LONG item, const VARIANT& data);
  HRESULT GetItemRights(LONG item, LONG* rights);
  HRESULT RefreshTransitionTexts();
  HRESULT CheckInitialKind();
  HRESULT CheckArrivingActions(LONG kind);
};

}  // namespace edm
