// The right to change a vault's configuration, as the object layer checks it before the schema's makers and
// setters change anything and before a section makes an object of a configuration class: the vault's
// administrators hold it whatever the vault's security says; anyone else needs the privilege
// "_CONFIGURATION_CHANGE" in the vault's root context and the edit right under the configuration's descriptor (the
// meta store object's: the environment's security data puts one descriptor there and on every configuration
// object), both read through the section (GetVaultRights).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;
struct IKSInternalSection;

// S_OK when the caller of section may change the configuration; else E_ACCESSDENIED raised on error. E_UNEXPECTED
// raised without a section; failures of the section and the root context taken over.
HRESULT KsCheckConfigurationRight(CKSError& error, IKSInternalSection* section);
