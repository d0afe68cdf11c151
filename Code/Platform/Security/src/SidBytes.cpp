#include "SidBytes.h"

#include <Base/Utf.h>

#include <cstring>

namespace cvsec {

SidBytes MakeSid(uint64_t authority, const std::vector<uint32_t>& subAuthorities) {
  SidBytes sid(8 + 4 * subAuthorities.size());
  sid[0] = SID_REVISION;
  sid[1] = static_cast<uint8_t>(subAuthorities.size());
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<uint8_t>(authority >> (8 * (5 - i)));
  for (size_t i = 0; i < subAuthorities.size(); ++i) {
    for (int b = 0; b < 4; ++b) sid[8 + 4 * i + b] = static_cast<uint8_t>(subAuthorities[i] >> (8 * b));
  }
  return sid;
}

SidBytes CopyOf(const void* sid) {
  const auto* p = static_cast<const uint8_t*>(sid);
  return SidBytes(p, p + 8 + 4 * p[1]);
}

uint64_t AuthorityOf(const void* sid) {
  const auto* p = static_cast<const uint8_t*>(sid);
  uint64_t value = 0;
  for (int i = 0; i < 6; ++i) value = (value << 8) | p[2 + i];
  return value;
}

uint32_t SubAuthorityOf(const void* sid, unsigned index) {
  const auto* p = static_cast<const uint8_t*>(sid) + 8 + 4 * index;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string SidTextUtf8(const void* sid) {
  const uint64_t authority = AuthorityOf(sid);
  char part[32];
  if (authority >> 32) {
    snprintf(part, sizeof part, "0x%012llX", static_cast<unsigned long long>(authority));
  } else {
    snprintf(part, sizeof part, "%llu", static_cast<unsigned long long>(authority));
  }
  std::string text = std::string("S-1-") + part;
  const unsigned count = static_cast<const uint8_t*>(sid)[1];
  for (unsigned i = 0; i < count; ++i) text += "-" + std::to_string(SubAuthorityOf(sid, i));
  return text;
}

std::u16string SidText(const void* sid) { return Utf8ToWide(SidTextUtf8(sid)); }

namespace {
// Digits of one dash-separated field, decimal or (allowHex) "0x" hex, within max.
std::optional<uint64_t> ParseField(std::u16string_view field, uint64_t max, bool allowHex) {
  int base = 10;
  if (allowHex && field.size() > 2 && field[0] == u'0' && (field[1] == u'x' || field[1] == u'X')) {
    base = 16;
    field.remove_prefix(2);
  }
  if (field.empty() || field.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : field) {
    int digit = c >= u'0' && c <= u'9' ? c - u'0'
                : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                       : -1;
    if (digit < 0 || value > (max - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}
}  // namespace

std::optional<SidBytes> ParseSidText(std::u16string_view text) {
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text.substr(1, 3) != u"-1-") return std::nullopt;
  text.remove_prefix(4);
  std::vector<std::u16string_view> fields;
  for (size_t dash; (dash = text.find(u'-')) != std::u16string_view::npos; text.remove_prefix(dash + 1)) {
    fields.push_back(text.substr(0, dash));
  }
  fields.push_back(text);
  // The platform refuses a SID without sub-authorities ("S-1-5") as text, though the binary layout allows one.
  if (fields.size() < 2 || fields.size() > 1u + SID_MAX_SUB_AUTHORITIES) return std::nullopt;
  std::optional<uint64_t> authority = ParseField(fields[0], 0xFFFFFFFFFFFFull, true);
  if (!authority) return std::nullopt;
  std::vector<uint32_t> subs;
  for (size_t i = 1; i < fields.size(); ++i) {
    std::optional<uint64_t> sub = ParseField(fields[i], 0xFFFFFFFFu, true);
    if (!sub) return std::nullopt;
    subs.push_back(static_cast<uint32_t>(*sub));
  }
  return MakeSid(*authority, subs);
}

SidBytes UnixUserSid(uint32_t uid) {
  return uid == 0 ? MakeSid(5, {SECURITY_LOCAL_SYSTEM_RID}) : MakeSid(22, {SECURITY_UNIX_USER_RID, uid});
}

SidBytes UnixGroupSid(uint32_t gid) { return MakeSid(22, {SECURITY_UNIX_GROUP_RID, gid}); }

std::optional<uint32_t> UnixIdOf(const void* sid, uint32_t kind) {
  const auto* p = static_cast<const uint8_t*>(sid);
  if (p[1] != 2 || AuthorityOf(sid) != 22 || SubAuthorityOf(sid, 0) != kind) return std::nullopt;
  return SubAuthorityOf(sid, 1);
}

}  // namespace cvsec
