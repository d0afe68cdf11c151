// Who writes a part of a work-area state machine (a state or a transition). A work-area template's states and
// transitions are shared definitions, the vault's configuration: every write of them (names, settings, security
// items, links, and the changes of their lists) needs the right to change the configuration. A work area's own
// copies of them (made with the work area) are the work area's, written under its own rights,
// which the object layer checks.
//
// A part is a template's when the object that holds it (over the states' or the transitions' link) is a template;
// a transition taken out of its holder's list is still known by the holder of the state it leaves or leads to. A
// stored state or transition held by nothing is answered as configuration: the check decides, never a guess that
// lets the write through. Another object bound as a state (the vault's root, whose vault-wide switch a state's
// setting stands for) is written under the rules of whoever hands it out.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// Before every write of part: notBound raised while part is unbound; a template's part then goes through the
// configuration check (E_ACCESSDENIED raised); a work area's passes.
HRESULT KsCheckWorkMachineWrite(CKSEDMBase& part, HRESULT notBound);
// Puts the Add, Remove and Move of list, a live list of part's, through the configuration check when part is a
// template's (KsGuardConfigurationList); a work area's list is left as it is. Failures raised on part.
HRESULT KsGuardWorkMachineList(CKSEDMBase& part, IUnknown* list);

}  // namespace edm
