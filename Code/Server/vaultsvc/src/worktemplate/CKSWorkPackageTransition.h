// CKSWorkPackageTransition: one edge of a work-area state machine (a template's or a work area's copy): it leaves one
// source state for one target state and says what happens to the work area's documents when it is executed
// (actions for changed and unchanged documents, baselines, a picture for user interfaces). Executing it is the work
// area's business; the transition keeps its definition consistent (no action that an end state refuses) and keeps
// its execute privilege in step with its names and the names of its states.
//
// A template's transition is the vault's configuration: each write of it needs the right to change the
// configuration; a work area's copy is written under the work area's own rights (KsCheckWorkMachineWrite).
//
// Every operation fails with KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkTemplate.h>

namespace edm {

class CKSWorkPackageTransition final : public CKSEDMBase, public IKSWorkPackageTransition2 {
 public:
  explicit CKSWorkPackageTransition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound transition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkPackageTransition** out);
  // A transition bound to object in the object's own section. A failure is copied into creator and returned.
  static HRESULT CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object,
                                     IKSWorkPackageTransition** out);
  // A new transition bound to newObject, named among owner's transitions, both actions 2. Not linked below owner.
  // A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSWorkPackageTransition** out);
  // KSEDM_E_INCOMPATIBLETARGETSTATE (raised on wrapper) when target is an end state and action is 1, 3 or 5.
  static HRESULT CheckActionAgainstTarget(CKSEDMBase& wrapper, IKSWorkPackageState* target, LONG action);

  // IKSWorkPackageTransition
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_ChangedDocumentsAction(LONG* action) override;
  HRESULT put_ChangedDocumentsAction(LONG action) override;
  HRESULT get_UnchangedDocumentsAction(LONG* action) override;
  HRESULT put_UnchangedDocumentsAction(LONG action) override;
  HRESULT get_SecurityData(VARIANT* data) override;
  HRESULT put_SecurityData(VARIANT data) override;
  HRESULT get_AccessRights(LONG* rights) override;
  HRESULT get_TargetState(IKSWorkPackageState** state) override;
  HRESULT put_TargetState(IKSWorkPackageState* state) override;
  HRESULT get_SourceState(IKSWorkPackageState** state) override;
  HRESULT put_SourceState(IKSWorkPackageState* state) override;
  HRESULT get_CreateBaseline(VARIANT_BOOL* value) override;
  HRESULT put_CreateBaseline(VARIANT_BOOL value) override;
  HRESULT get_CreateTargetBaseline(VARIANT_BOOL* value) override;
  HRESULT put_CreateTargetBaseline(VARIANT_BOOL value) override;
  HRESULT get_PictureIndex(LONG* index) override;
  HRESULT put_PictureIndex(LONG index) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_CanExecute(VARIANT_BOOL* granted) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWorkPackageTransition() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED); }
  // Before every write (KsCheckWorkMachineWrite): unbound, or a template's transition for one who may not change the
  // configuration, raised.
  HRESULT CheckWrite();
  HRESULT PutAction(UINT nameId, LONG action);
  HRESULT RefreshPrivilegeText();
};

}  // namespace edm
