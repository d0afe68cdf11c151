// The right to change a vault's configuration objects (folder types, extension mappings): the privilege
// "_CONFIGURATION_CHANGE" on the vault's meta store object. The object layer checks no privilege when such an object
// is written, so the model asks before it changes anything.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

class CKSEDMBase;

// The privilege every change of a configuration object needs.
extern const char16_t kKsConfigurationChangePrivilege[];

// S_OK when the caller of object's section holds the privilege; else E_ACCESSDENIED raised on object naming it.
// object must be bound (E_UNEXPECTED raised without a section).
HRESULT KsCheckConfigurationChange(CKSEDMBase& object);

}  // namespace edm
