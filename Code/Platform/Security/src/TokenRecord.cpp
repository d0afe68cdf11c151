// Layout (integers little-endian 32-bit): type, level, user SID, owner SID, primary group SID, group count and
// per group SID and attributes, privilege count and per privilege LUID (low, high) and attributes, then a Unix
// flag and, when set, uid, gid, group count and gids. A SID is its length and its bytes.
#include "TokenRecord.h"

#include <cstring>
#include <optional>

namespace cvsec {

namespace {

class Writer {
 public:
  void Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Sid(const SidBytes& sid) {
    Word(static_cast<uint32_t>(sid.size()));
    bytes_.append(reinterpret_cast<const char*>(sid.data()), sid.size());
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  std::optional<uint32_t> Word() {
    if (bytes_.size() - pos_ < 4) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::optional<SidBytes> Sid() {
    const std::optional<uint32_t> size = Word();
    if (!size || *size < 8 || bytes_.size() - pos_ < *size) return std::nullopt;
    SidBytes sid(bytes_.begin() + pos_, bytes_.begin() + pos_ + *size);
    pos_ += *size;
    if (sid.size() != 8u + 4u * sid[1] || !IsValidSid(sid.data())) return std::nullopt;
    return sid;
  }
  // A count of entries of at least minBytes each that the bytes left can hold.
  std::optional<uint32_t> Count(size_t minBytes) {
    const std::optional<uint32_t> count = Word();
    if (!count || *count > (bytes_.size() - pos_) / minBytes) return std::nullopt;
    return count;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

bool ReadGroups(Reader& in, std::vector<GroupEntry>* groups) {
  const std::optional<uint32_t> count = in.Count(16);
  if (!count) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    std::optional<SidBytes> sid = in.Sid();
    std::optional<uint32_t> attributes = in.Word();
    if (!sid || !attributes) return false;
    groups->push_back(GroupEntry{std::move(*sid), *attributes});
  }
  return true;
}

bool ReadPrivileges(Reader& in, std::vector<PrivilegeEntry>* privileges) {
  const std::optional<uint32_t> count = in.Count(12);
  if (!count) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    std::optional<uint32_t> low = in.Word(), high = in.Word(), attributes = in.Word();
    if (!low || !high || !attributes) return false;
    privileges->push_back(PrivilegeEntry{LUID{*low, static_cast<LONG>(*high)}, *attributes});
  }
  return true;
}

bool ReadUnix(Reader& in, std::optional<UnixIdentity>* unix) {
  const std::optional<uint32_t> present = in.Word();
  if (!present || *present > 1) return false;
  if (!*present) return true;
  std::optional<uint32_t> uid = in.Word(), gid = in.Word();
  std::optional<uint32_t> count = uid && gid ? in.Count(4) : std::nullopt;
  if (!count) return false;
  UnixIdentity identity{*uid, *gid, {}};
  for (uint32_t i = 0; i < *count; ++i) identity.groups.push_back(*in.Word());
  *unix = std::move(identity);
  return true;
}

}  // namespace

std::string EncodeToken(const AccessToken& token) {
  const TokenContents& id = token.Identity();
  Writer out;
  out.Word(token.TokenType());
  out.Word(token.Level());
  out.Sid(id.user);
  out.Sid(id.owner);
  out.Sid(id.primaryGroup);
  const std::vector<GroupEntry> groups = token.Groups();
  out.Word(static_cast<uint32_t>(groups.size()));
  for (const GroupEntry& g : groups) {
    out.Sid(g.sid);
    out.Word(g.attributes);
  }
  const std::vector<PrivilegeEntry> privileges = token.Privileges();
  out.Word(static_cast<uint32_t>(privileges.size()));
  for (const PrivilegeEntry& p : privileges) {
    out.Word(p.luid.LowPart);
    out.Word(static_cast<uint32_t>(p.luid.HighPart));
    out.Word(p.attributes);
  }
  out.Word(id.unix ? 1 : 0);
  if (id.unix) {
    out.Word(id.unix->uid);
    out.Word(id.unix->gid);
    out.Word(static_cast<uint32_t>(id.unix->groups.size()));
    for (gid_t g : id.unix->groups) out.Word(g);
  }
  return out.Take();
}

std::shared_ptr<AccessToken> DecodeToken(const std::string& record) {
  Reader in(record);
  const std::optional<uint32_t> type = in.Word(), level = in.Word();
  if (!type || !level || *type < TokenPrimary || *type > TokenImpersonation || *level > SecurityDelegation)
    return nullptr;
  TokenContents contents;
  std::optional<SidBytes> user = in.Sid(), owner = in.Sid(), primaryGroup = in.Sid();
  if (!user || !owner || !primaryGroup) return nullptr;
  contents.user = std::move(*user);
  contents.owner = std::move(*owner);
  contents.primaryGroup = std::move(*primaryGroup);
  if (!ReadGroups(in, &contents.groups) || !ReadPrivileges(in, &contents.privileges) ||
      !ReadUnix(in, &contents.unix) || !in.AtEnd())
    return nullptr;
  return std::make_shared<AccessToken>(std::move(contents), static_cast<TOKEN_TYPE>(*type),
                                       static_cast<SECURITY_IMPERSONATION_LEVEL>(*level));
}

std::string AccessToken::TransferRecord() const { return EncodeToken(*this); }

namespace {

std::shared_ptr<CvKernelObject> ImportToken(const std::string& record) { return DecodeToken(record); }

// Tokens can be duplicated into other processes from the moment the area is loaded.
[[maybe_unused]] const bool kImporterRegistered = (CvRegisterHandleImporter(CvObjectType::Token, &ImportToken), true);

}  // namespace

}  // namespace cvsec
