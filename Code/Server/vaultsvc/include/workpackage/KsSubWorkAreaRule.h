// The rule that changes are made in sub-work areas only. The vault has the switch for its main area, on its root
// object; each state of a work area's state machine has one for the work areas in that state. A change that the
// switch of the caller's area forbids is refused, so that work is done where its results can be reviewed.
#pragma once

#include "versionable/KsSectionWorkArea.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSSection;
struct IKSWorkPackageState;

namespace edm {

class CKSEDMBase;

// The vault's switch, read from or written to the vault's root object through a work-area state bound to it.
// Failures are raised on error.
HRESULT KsGetVaultSubWorkAreaSwitch(CKSError& error, IUnknown* module, IKSSection* section, VARIANT_BOOL* on);
HRESULT KsPutVaultSubWorkAreaSwitch(CKSError& error, IUnknown* module, IKSSection* section, VARIANT_BOOL on);

// The current state of the work area whose context is given, bound (null with S_OK when it has none). Failures
// are raised on error.
HRESULT KsGetWorkAreaState(CKSError& error, IUnknown* module, IUnknown* context, IKSWorkPackageState** state);

// What a change asks of the area the section works in (KsFindSectionWorkArea):
//   - in the main area, with checkSwitch, the vault's switch must be off;
//   - in a work area: with checkActive, the work area's current state must not be an end state
//     (KSEDM_E_WORKPACKAGENOTACTIVE); with checkSwitch, that state's switch must be off.
// A switch that is on gives KSEDM_E_USESUBWORKPACKAGE. A work area without a current state asks nothing.
HRESULT KsCheckSubWorkAreaRule(CKSError& error, IUnknown* module, IKSSection* section, const KsSectionWorkArea& area,
                               bool checkActive, bool checkSwitch);

// What placing a document in a folder asks of the area the caller's section works in: a new or copied document
// (isNew) needs an active area, and a copied, new or moved one an area whose switch is off (as KsCheckSubWorkAreaRule);
// then the caller must hold "_DOCUMENT_TYPE_CREATE" with flags, qualified by placed (the document, or the type of a
// new one), on the object that governs the area: the work package's persistent object in a work area, target (the
// folder's persistent object) in the main area, where without a target nothing more is asked. A refusal of the
// privilege is E_ACCESSDENIED. Raised on caller's error object. found (optional) gets the work area the check
// looked at, for a caller that goes on to need it within the same call.
HRESULT KsCheckWorkAreaAllowsCreate(CKSEDMBase& caller, IUnknown* target, IUnknown* placed, LONG flags, bool isNew,
                                    KsSectionWorkArea* found = nullptr);

}  // namespace edm
