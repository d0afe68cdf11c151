// CKSBaseline: a baseline (ProgID "KSBaseline"): a named moment of a vault, the model object of one stored object
// of class "KSBaseline" below the object that keeps it (the vault's root or a work package, over kKsBaselinesLink).
// It records the moment ("_PET2_LOCAL_CONTEXT"), a display name unique among its siblings and comments.
//
// Unbound after construction by class ID: every operation then fails with KSEDM_E_BASELINENOTINITIALIZED. New
// baselines are made with KsCreateBaseline (KsBaselineCreation.h) or CreateNew. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsBaseline.h>

namespace edm {

class CKSBaseline final : public CKSEDMBase, public IKSBaseline {
 public:
  explicit CKSBaseline(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // The class factory's creation: an unbound baseline asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // Makes newObject (a new object of class "KSBaseline", bound in its own section) the baseline of moment under
  // parent (a persistent object, the one that will keep it): an internal name "Baseline_<n>" from parent's counter
  // and the display name name (null or empty: "Baseline"), made unique among parent's baselines. Not linked: the
  // caller links it below parent. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* parent, DATE moment,
                           const OLECHAR* name, IKSBaseline** out);

  // IKSBaseline
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_MomentDate(DATE* moment) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Comments(BSTR* comments) override;
  HRESULT put_Comments(BSTR comments) override;
  HRESULT get_Repository(IDispatch** repository) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSBaseline() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_BASELINENOTINITIALIZED); }
  HRESULT InitNewBaseline(IKSObject* parent, DATE moment, const OLECHAR* name);
};

}  // namespace edm
