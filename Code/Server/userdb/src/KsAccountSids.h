// SID texts of the machine's accounts: what the provider's users and groups show, and how a lookup by SID text
// finds the account it names.
#pragma once

#include <Base/Types.h>
#include <Security/AccountDirectory.h>
#include <Security/Sid.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::u16string KsSidText(const std::vector<uint8_t>& sid);
// The SID text of a user or group name through the account lookup; empty when the name has none.
std::u16string KsAccountSidText(const std::u16string& name);
// Whether a key is meant as a SID text ("S-1-...") rather than a name.
bool KsIsSidText(std::u16string_view key);
// The name and kind of the account a SID text names: ERROR_INVALID_SID for malformed text, ERROR_NONE_MAPPED for
// a SID no account has (as HRESULTs).
HRESULT KsAccountOfSid(const std::u16string& text, std::u16string* name, SID_NAME_USE* use);
// A group's number: its group id, or minus its relative id for a built-in group (which has no group id of its
// own), so that every group has its own number.
LONG KsGroupNumber(const cvsec::DirectoryGroup& group);
