// Security descriptors for tests: one written as descriptor text, as the byte
// array (VT_ARRAY | VT_UI1) the object layer stores, and such a value read back as text.
#pragma once

#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Security/SecurityDescriptor.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

inline VariantValue KsTestDescriptor(const std::u16string &sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, &size));
  VariantValue value;
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, size);
  void *target = nullptr;
  SafeArrayAccessData(array, &target);
  std::memcpy(target, sd, size);
  SafeArrayUnaccessData(array);
  LocalFree(sd);
  value.Ptr()->vt = VT_ARRAY | VT_UI1;
  value.Ptr()->parray = array;
  return value;
}

// The text form of the parts of the descriptor value holds (a byte array as KsTestDescriptor makes), none when value
// is no byte array or its bytes convert to no text.
inline std::optional<std::u16string> KsTestDescriptorText(const VARIANT &value, SECURITY_INFORMATION parts) {
  if (value.vt != (VT_ARRAY | VT_UI1)) return std::nullopt;
  void *bytes = nullptr;
  SafeArrayAccessData(value.parray, &bytes);
  LPWSTR text = nullptr;
  const BOOL made = ConvertSecurityDescriptorToStringSecurityDescriptorW(bytes, SDDL_REVISION_1, parts, &text, nullptr);
  SafeArrayUnaccessData(value.parray);
  std::optional<std::u16string> result;
  if (made && text) result = std::u16string(text);
  LocalFree(text);
  return result;
}
