// Names of SIDs and SIDs of names, over the well-known table and the account store.
#pragma once

#include "AccountStore.h"
#include "SidBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace cvsec {

struct AccountName {
  SidBytes sid;
  std::u16string name;
  std::u16string domain;
  SID_NAME_USE use = SidTypeUnknown;
};

// The SID must be valid. Nothing when no account has it.
std::optional<AccountName> NameOfSid(AccountStore& store, const void* sid);
// "name" or "DOMAIN\name": well-known names first, then a user, then a group. No name, or the computer's own
// name, is the account domain. Nothing when unknown.
std::optional<AccountName> SidOfName(AccountStore& store, std::u16string_view accountName);
// The account domain (named after the computer): its SID is the prefix of the users' SIDs, S-1-22-1.
AccountName AccountDomain();
// The user's name as the platform shows it ("SYSTEM" for uid 0).
AccountName NameOfUser(const UserAccount& user);

}  // namespace cvsec
