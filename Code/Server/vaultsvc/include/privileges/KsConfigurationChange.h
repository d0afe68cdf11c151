// The right to change a vault's configuration objects (document types, folder types, extension mappings, the
// environment's settings and what it creates): the vault's administrators always; anyone else needs the privilege
// "_CONFIGURATION_CHANGE" on the vault's meta store object and the edit right under that object's descriptor
// (the environment's security data puts one descriptor there and on every configuration object). The object layer
// checks no privilege when such an object is written, so the model asks before it changes anything.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IKSTableViewCollection;

namespace edm {

class CKSEDMBase;

// The privilege every change of a configuration object needs.
extern const char16_t kKsConfigurationChangePrivilege[];

// Whether the caller of object's section may change the configuration (*may); failures of the checks are
// returned raised on object. object must be bound (E_UNEXPECTED raised without a section).
HRESULT KsMayChangeConfiguration(CKSEDMBase& object, bool* may);
// S_OK when the caller may change the configuration; else E_ACCESSDENIED raised on object naming the privilege.
HRESULT KsCheckConfigurationChange(CKSEDMBase& object);
// The check before a write of a configuration object's own: notBound raised while object is not bound to a section and
// a persistent object, else KsCheckConfigurationChange.
HRESULT KsCheckConfigurationWrite(CKSEDMBase& object, HRESULT notBound);
// Puts the Add, Remove and Move of owner's live list (a list of configuration objects: conditions, states, ...)
// through KsCheckConfigurationChange in owner's section, as owner's own makers are: a refused change leaves the list
// as it was and fails with the check's error. A list already guarded is left as it is. Failures raised on owner.
HRESULT KsGuardConfigurationList(CKSEDMBase& owner, IUnknown* list);
// S_OK when the caller administers the vault (the server's managers and its own account): what changes how the
// whole vault is secured needs it. Else E_ACCESSDENIED raised on object.
HRESULT KsCheckVaultAdministrator(CKSEDMBase& object);

}  // namespace edm
