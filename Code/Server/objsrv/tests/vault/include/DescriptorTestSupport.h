// Security descriptors for tests: one written as descriptor text, as the byte
// array (VT_ARRAY | VT_UI1) the object layer stores.
#pragma once

#include <Base/LocalMemory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Security/SecurityDescriptor.h>
#include <gtest/gtest.h>

#include <cstring>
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
