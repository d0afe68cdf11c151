// The token of an account named by its name, for the questions a section answers about another user than its
// caller (what that user's descriptors give): the account as this computer's account layer knows it, with the
// groups a network logon of it would have. No password is checked and nothing is logged on: the token only answers
// access checks.
#pragma once

#include <Base/Types.h>

// A new impersonation token at identification level (the caller closes it) for account, "name" or "<this
// computer>\name". false when the account layer does not know the account here (another computer's or domain's
// account, a group, an unknown name) or no token can be made for it.
bool KsOpenAccountToken(const OLECHAR* account, HANDLE* token);
