// GUID with comparison and hashing, and the four-group split used by the 32-digit text forms.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <array>
#include <cstring>
#include <functional>

CV_BEGIN_EXPORTS

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
inline bool InlineIsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

// Hidden, as every GUID constant defined in a header: an exported inline variable is a GNU-unique symbol, which
// keeps each module that defines it loaded for the life of the process.
[[gnu::visibility("hidden")]] inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
[[gnu::visibility("hidden")]] inline constexpr IID IID_NULL = GUID_NULL;
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_NULL = GUID_NULL;

// The four 32-bit groups of the "X%08X%08X%08X%08X" forms: Data1; Data2 << 16 | Data3;
// Data4[0..3] big-endian; Data4[4..7] big-endian.
std::array<DWORD, 4> GuidToGroups(const GUID& g);
GUID GuidFromGroups(const std::array<DWORD, 4>& groups);

struct GuidHash {
  size_t operator()(const GUID& g) const noexcept;
};

namespace std {
template <>
struct hash<GUID> {
  size_t operator()(const GUID& g) const noexcept { return GuidHash{}(g); }
};
}  // namespace std

CV_END_EXPORTS
