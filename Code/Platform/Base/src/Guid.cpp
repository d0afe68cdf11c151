#include <Base/Guid.h>

std::array<DWORD, 4> GuidToGroups(const GUID& g) {
  auto be = [&](int at) {
    return (DWORD(g.Data4[at]) << 24) | (DWORD(g.Data4[at + 1]) << 16) | (DWORD(g.Data4[at + 2]) << 8) |
           DWORD(g.Data4[at + 3]);
  };
  return {g.Data1, (DWORD(g.Data2) << 16) | g.Data3, be(0), be(4)};
}

GUID GuidFromGroups(const std::array<DWORD, 4>& v) {
  GUID g{};
  g.Data1 = v[0];
  g.Data2 = WORD(v[1] >> 16);
  g.Data3 = WORD(v[1] & 0xFFFF);
  for (int i = 0; i < 4; ++i) {
    g.Data4[i] = BYTE(v[2] >> (24 - 8 * i));
    g.Data4[4 + i] = BYTE(v[3] >> (24 - 8 * i));
  }
  return g;
}

size_t GuidHash::operator()(const GUID& g) const noexcept {
  uint64_t a, b;
  std::memcpy(&a, &g, 8);
  std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
  return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
}
