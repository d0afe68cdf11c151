// What a user's state flags (column 11 of the user table) show: the user's picture in the lists and its status
// text. Bit 1 the user is active, bit 2 the user has no account to log on with, bit 8 the user is locked.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

constexpr LONG kUserActive = 1;
constexpr LONG kUserNoAccount = 2;
constexpr LONG kUserLocked = 8;

// Image indices of a user's states.
constexpr int kImageUserActive = 17;
constexpr int kImageUserWithoutAccount = 18;
constexpr int kImageUserInactive = 19;
constexpr int kImageUserLocked = 24;

// The first that applies: locked, without account, active; else inactive.
int KsUserStateImage(LONG flags);
// "Locked ", "NoAccount " and "Inactive" as they apply, in that order; empty for an active user with an account
// who is not locked.
CString KsUserStateText(LONG flags);
