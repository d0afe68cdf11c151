// The IDs the crash helper (CrashHelper.cpp) gives the items of a batch, for the tests that read what it wrote.
#pragma once

#include <Base/Guid.h>

#include <cstdint>

inline GUID CrashHelperId(uint32_t batch, uint32_t n) {
  GUID g{};
  g.Data1 = batch;
  g.Data2 = static_cast<uint16_t>(n >> 16);
  g.Data3 = static_cast<uint16_t>(n);
  g.Data4[0] = 0xC7;
  return g;
}
