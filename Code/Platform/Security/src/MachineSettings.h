// Machine facts the area reads from the registry (HKLM), with the defaults used when they are absent: the
// computer's names and the group whose members are Administrators.
#pragma once

#include <Security/AccountDirectory.h>  // IsThisComputerName, which the directory area uses too
#include <Security/Accounts.h>

#include <optional>
#include <string>

namespace cvsec {

// A REG_SZ value under HKEY_LOCAL_MACHINE; nothing when the key, the value or the registry is missing.
std::optional<std::u16string> ReadMachineString(const char16_t* subKey, const char16_t* valueName);

// Never empty: the registry's names, else derived from gethostname(). Formats past ComputerNameMax: empty.
std::u16string ComputerNameOf(COMPUTER_NAME_FORMAT format);
// Null, empty, ".", "localhost" or any of the computer's names, with or without a leading "\\".
bool IsThisComputer(const WCHAR* systemName);

// HKLM\SOFTWARE\Corvana\Security "AdministratorsGroup", default "sudo".
std::string AdministratorsGroupName();
// HKLM\SOFTWARE\Corvana\Security "Workgroup", default "WORKGROUP": the primary domain of a machine in no domain.
std::u16string WorkgroupName();

}  // namespace cvsec
