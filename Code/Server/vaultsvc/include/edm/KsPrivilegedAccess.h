// Privileged scopes of the model classes: work the vault server does on the user's behalf with more rights than the
// user has (upgrade steps, internal changes of documents, folders and work areas). A scope is the object layer's
// privileged-access record (CKSPrivilegedAccess.h, one implementation for both modules), entered on the section and
// ended when the record goes, which gives the section back the identity it had.
//
// Threads: the section's apartment thread.
#pragma once

#include "CKSPrivilegedAccess.h"

#include <functional>
#include <memory>

namespace edm {

class CKSEDMBase;

// Enters privileged mode on section; object (a persistent object or a model object's persistent object, may be
// null) is re-evaluated after each switch. Failures are reported on wrapper: E_POINTER for a null record pointer,
// E_INVALIDARG for no section, E_OUTOFMEMORY, and the section's failures taken over. On failure nothing stays
// switched (a switch made before the failure is undone at once) and *record is null.
HRESULT KsBeginPrivilegedAccess(CKSEDMBase& wrapper, IUnknown* section, IUnknown* object,
                                std::unique_ptr<CKSPrivilegedAccess>* record);
// Leaves the scope (the section's identity restored) and clears *record; a null or empty record does nothing.
void KsEndPrivilegedAccess(std::unique_ptr<CKSPrivilegedAccess>* record);
// Runs work inside a scope entered as KsBeginPrivilegedAccess enters it, and leaves the scope before returning
// work's answer. A failure to enter is returned as it is, and work does not run.
HRESULT KsInPrivilegedAccess(CKSEDMBase& wrapper, IUnknown* section, IUnknown* object,
                             const std::function<HRESULT()>& work);

}  // namespace edm
