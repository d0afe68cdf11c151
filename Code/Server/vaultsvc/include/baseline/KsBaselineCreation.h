// Making a baseline below the object that keeps it (the vault's root, a work package whose state changes): the
// stored object, its names and moment, and its link below the keeper, all in one section (the keeper's).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

struct IKSObject;
struct IKSBaseline;

namespace edm {

class CKSEDMBase;

// A new baseline of moment below keeper over kKsBaselinesLink (owning), named name (null or empty: "Baseline";
// made unique among keeper's baselines). keeper is a persistent object of section (any face of a section; null:
// caller's section), where the baseline is made. *baseline (may be null) receives it. Failures are reported on
// caller's error object: E_INVALIDARG for a null keeper, E_UNEXPECTED without a section; a failure after the
// baseline's object was made marks that section's transaction for rollback, so that no half-made baseline is
// committed.
HRESULT KsCreateBaseline(CKSEDMBase& caller, IUnknown* section, IKSObject* keeper, DATE moment, const OLECHAR* name,
                         IKSBaseline** baseline);
// The class factory's creation: an unbound baseline asked for iid; never aggregated.
HRESULT KsCreateBaselineInstance(IUnknown* outer, REFIID iid, void** out);

}  // namespace edm
