#include "MachineText.h"

#include <Base/Utf.h>
#include <Registry/Registry.h>

std::string MachineText(const std::u16string& subKey, const char16_t* name) {
  char16_t buffer[2048];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != 0) return {};
  return WideToUtf8(buffer);
}

unsigned long MachineNumber(const std::u16string& subKey, const char16_t* name, unsigned long fallback) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != 0 ||
      value == 0) {
    return fallback;
  }
  return value;
}
