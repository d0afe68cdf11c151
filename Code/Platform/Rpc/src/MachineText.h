// Text settings of this computer's registry (HKLM), as the remote layer reads them.
#pragma once

#include <string>

// The REG_SZ value `name` of HKLM\subKey as UTF-8; empty when absent, empty or not text.
std::string MachineText(const std::u16string& subKey, const char16_t* name);
// The key of the platform's own settings under HKLM.
inline constexpr char16_t kPlatformKey[] = u"SOFTWARE\\Corvana";
