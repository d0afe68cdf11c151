// The descriptors this server gives what it makes, and the accounts they name as a vault's administrators.
//
// Administrators are the accounts the section counts as administering every vault of this server: LocalSystem
// (root), the account the server runs as, and the configured server and security manager accounts. A descriptor
// names them by SID as this computer knows them when the descriptor is made; a manager configured later holds what
// the section grants an administrator whatever a descriptor says (changing security, the vault's settings), and
// the server manager every right, as before.
//
// Every descriptor comes in the storage form of the vault (aclMode: the bare DACL, whose evaluation takes
// LocalSystem as owner; otherwise a self-relative descriptor) as the VT_ARRAY|VT_UI1 value the object layer stores.
// The caller clears the VARIANT it receives.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>
#include <vector>

// The user name configured under HKLM\<root>\OML\KSSecurityManagerAccount (security) or \KSServerManagerAccount
// (its default REG_SZ value); empty when there is none.
std::u16string KsConfiguredManagerName(bool security);
// The SID of the account this process runs as; empty when the process token cannot be read.
std::vector<BYTE> KsProcessAccountSid();
// The SIDs of the vault's administrators, each once: LocalSystem, the process's account, and each configured
// manager account that this computer knows as a user.
std::vector<std::vector<BYTE>> KsVaultAdministratorSids();
// Whether the vault's descriptors are stored as bare ACLs (HKLM\<root>\OML "UseACL" non-zero), read anew each time.
bool KsReadUseAclSetting();

// A descriptor owned by the process's account under which every administrator holds every right and every
// account (Everyone) the rights others. E_OUTOFMEMORY, or the failure of a descriptor call.
HRESULT KsAdministeredDescriptor(DWORD others, bool aclMode, VARIANT* descriptor);
// The descriptor of an object that maker (a SID) makes below a parent that hands it inherited (VT_NULL or VT_EMPTY:
// none): maker owns it and holds every right, and the rest is inherited's DACL (its group kept). Under no
// descriptor, or one without a DACL, every account holds every right but changing security. E_INVALIDARG for an
// inherited value or maker that is not of its form.
HRESULT KsMakerDescriptor(const VARIANT& inherited, const std::vector<BYTE>& maker, bool aclMode,
                          VARIANT* descriptor);
