// A security descriptor of the test accounts ("{0}" alice, "{1}" bob) as the hex digits of its self-relative form,
// which the test client takes on its command line; empty when the text is no descriptor.
#pragma once

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Security/SecurityDescriptor.h>
#include <TestSupport/TestAccountIds.h>

#include <cstdio>
#include <string>

inline std::string DescriptorHex(const char16_t* sddl) {
  const std::u16string text = Utf8ToWide(CvWithTestAccountIds(WideToUtf8(sddl)));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, &size)) return {};
  std::string hex;
  char digits[3];
  for (ULONG i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(sd)[i]);
    hex += digits;
  }
  LocalFree(sd);
  return hex;
}
