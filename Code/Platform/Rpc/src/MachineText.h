// Settings of this computer's registry (HKLM), as the remote layer reads them.
#pragma once

#include <string>

// The REG_SZ value `name` of HKLM\subKey as UTF-8; empty when absent, empty or not text.
std::string MachineText(const std::u16string& subKey, const char16_t* name);
// The REG_DWORD value `name` of HKLM\subKey; fallback when absent, 0 or not a number.
unsigned long MachineNumber(const std::u16string& subKey, const char16_t* name, unsigned long fallback);
// The key of the platform's own settings under HKLM.
inline constexpr char16_t kPlatformKey[] = u"SOFTWARE\\Corvana";
