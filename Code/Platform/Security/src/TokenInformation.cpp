// GetTokenInformation: each class is laid out as on the platform into one byte image (structures first, the SIDs
// they point to after them), then copied out with the pointers fixed up to the caller's buffer.
#include <Security/PackedBlock.h>
#include "SecurityCalls.h"

#include <Security/Token.h>

#include <cstddef>
#include <cstring>

using namespace cvsec;

static_assert(sizeof(SID_AND_ATTRIBUTES) == 16 && sizeof(TOKEN_USER) == 16, "x64 layout");
static_assert(offsetof(TOKEN_GROUPS, Groups) == 8 && sizeof(LUID_AND_ATTRIBUTES) == 12, "x64 layout");
static_assert(sizeof(TOKEN_PRIVILEGES) == 16 && sizeof(PRIVILEGE_SET) == 20, "x64 layout");

namespace {

using InfoImage = PackedBlock;

InfoImage UserImage(const AccessToken& token) {
  InfoImage image(sizeof(TOKEN_USER));
  image.AppendSid(offsetof(TOKEN_USER, User.Sid), token.Identity().user);
  return image;
}

InfoImage GroupsImage(const AccessToken& token) {
  const std::vector<GroupEntry> groups = token.Groups();
  const size_t fixed = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
  InfoImage image(fixed);
  image.Put<DWORD>(0, static_cast<DWORD>(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) {
    const size_t entry = offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES);
    image.Put<DWORD>(entry + offsetof(SID_AND_ATTRIBUTES, Attributes), groups[i].attributes);
    image.AppendSid(entry, groups[i].sid);
  }
  return image;
}

InfoImage PointerImage(const SidBytes& sid) {
  InfoImage image(sizeof(PSID));
  image.AppendSid(0, sid);
  return image;
}

InfoImage PrivilegesImage(const AccessToken& token) {
  const std::vector<PrivilegeEntry> privileges = token.Privileges();
  InfoImage image(sizeof(DWORD) + privileges.size() * sizeof(LUID_AND_ATTRIBUTES));
  image.Put<DWORD>(0, static_cast<DWORD>(privileges.size()));
  for (size_t i = 0; i < privileges.size(); ++i) {
    image.Put(sizeof(DWORD) + i * sizeof(LUID_AND_ATTRIBUTES), LUID_AND_ATTRIBUTES{privileges[i].luid,
                                                                                  privileges[i].attributes});
  }
  return image;
}

InfoImage DwordImage(DWORD value) {
  InfoImage image(sizeof(DWORD));
  image.Put<DWORD>(0, value);
  return image;
}

// Nothing for a class the token cannot answer (ERROR_INVALID_PARAMETER).
std::optional<InfoImage> ImageOf(const AccessToken& token, TOKEN_INFORMATION_CLASS infoClass) {
  switch (infoClass) {
    case TokenUser:
      return UserImage(token);
    case TokenGroups:
      return GroupsImage(token);
    case TokenPrivileges:
      return PrivilegesImage(token);
    case TokenOwner:
      return PointerImage(token.Identity().owner);
    case TokenPrimaryGroup:
      return PointerImage(token.Identity().primaryGroup);
    case TokenType:
      return DwordImage(token.TokenType());
    case TokenImpersonationLevel:
      if (token.TokenType() != TokenImpersonation) return std::nullopt;
      return DwordImage(token.Level());
    default:
      return std::nullopt;
  }
}

}  // namespace

extern "C" BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, PVOID info, DWORD infoLength,
                                    PDWORD returnLength) {
  return Guarded([&]() -> BOOL {
    if (!returnLength) return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<AccessToken> object = ReferenceToken(token, TOKEN_QUERY);
    if (!object) return FALSE;
    std::optional<InfoImage> image = ImageOf(*object, infoClass);
    if (!image) return Fail(ERROR_INVALID_PARAMETER);
    *returnLength = static_cast<DWORD>(image->Size());
    if (infoLength < image->Size() || !info) return Fail(ERROR_INSUFFICIENT_BUFFER);
    image->CopyTo(info);
    return TRUE;
  });
}
