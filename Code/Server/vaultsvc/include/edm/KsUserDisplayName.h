// How a user's name is shown: the account, the user database's full name and two further values the user database
// keeps for an account, combined as the "UserNameFormat" setting chooses.
//
// Pure function; any thread.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

namespace edm {

// Display names are built in a buffer of this many characters; a longer one is cut.
constexpr size_t kKsDisplayNameLimit = 511;

// format 0: "account (full)"; 1: full; 2: "full (extra1)"; 3: "full (extra2)"; any other format counts as 0. An
// empty extra value leaves the full name alone; an empty full name gives the account.
std::u16string KsUserDisplayName(DWORD format, std::u16string_view account, std::u16string_view fullName,
                                 std::u16string_view extra1, std::u16string_view extra2);

}  // namespace edm
