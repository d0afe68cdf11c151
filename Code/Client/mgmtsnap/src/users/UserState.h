// What a user's state flags (column 11 of the user table) show: the user's picture in the lists and its status
// text. Bit 1 the user is active, bit 2 the user has no account to log on with, bit 8 the user is locked.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include "NodeImages.h"

constexpr LONG kUserActive = 1;
constexpr LONG kUserNoAccount = 2;
constexpr LONG kUserLocked = 8;

// Image indices of a user's states in the snap-in's image list (the locked user's is the node images' own).
constexpr int kImageUserActive = kImageUser;
constexpr int kImageUserWithoutAccount = kImageUserNoAccount;
constexpr int kImageUserInactive = kImageUserDisabled;

// The first that applies: locked, without account, active; else inactive.
int KsUserStateImage(LONG flags);
// "Locked ", "NoAccount " and "Inactive" as they apply, in that order; empty for an active user with an account
// who is not locked.
CString KsUserStateText(LONG flags);
