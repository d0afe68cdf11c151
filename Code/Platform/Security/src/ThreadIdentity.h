// Each thread's identity: the token it impersonates, if any, and the file identity that goes with it.
//
// States of a thread: Self (no token; file calls with the process's identity) and Impersonating (a token; in a
// root process, file calls with the token's Unix uid, gid and groups set on this thread alone). Impersonate moves
// to Impersonating from either state, Revert to Self. A thread that ends while impersonating gets its file
// identity back first, so a pooled thread never carries an account into its next task.
// The kernel copies a thread's file identity into threads it creates: a thread started while its creator
// impersonates begins with the account's file identity but no token. Its first call into the area (or its end)
// gives it the process's file identity; until then its file calls run as the creator's account.
#pragma once

#include "AccessToken.h"

namespace cvsec {

// The token the calling thread impersonates, or null.
std::shared_ptr<AccessToken> ThreadImpersonation();
// The calling thread's identity: its impersonation token, else the process token.
std::shared_ptr<AccessToken> EffectiveToken();
// The process token (made at first use, again when the state root changes).
std::shared_ptr<AccessToken> ProcessToken();
// The token must be an impersonation token; null reverts. ERROR_SUCCESS, or the error of a refused switch of
// the file identity (the thread is then back to Self, never half switched).
DWORD SetThreadImpersonation(std::shared_ptr<AccessToken> token);

// While it lives, the calling thread's file calls run with the process's identity again, so that the area's own
// reads of the state root (the account file, the registry) work for an impersonating thread; the thread's
// identity (whatever it is by then) comes back when it goes. Every entry point of the area holds one.
class ProcessFileScope {
 public:
  ProcessFileScope();
  ~ProcessFileScope();
  ProcessFileScope(const ProcessFileScope&) = delete;
  ProcessFileScope& operator=(const ProcessFileScope&) = delete;
};

}  // namespace cvsec
