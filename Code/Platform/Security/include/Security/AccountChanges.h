// The change mark of the machine's accounts: a number that moves whenever what the accounts are read from changes,
// so that what was made from them (a connection's kept token, an account found usable, a cache of group
// memberships) is made again at its next use rather than read again at every use.
//
// The accounts come from the state root's "accounts" file when it has one, else from the system's passwd, group
// and shadow files (through the name service and PAM). The mark looks at each of those files' identity (device and
// inode), size, and modification and change times: a file replaced (the rename an account tool or an editor
// makes), written in place, made or removed moves it, and so does another state root. It reads no file, only asks
// their attributes. Accounts a directory service adds to the name service move it only with one of these files.
#pragma once

#include <Base/Export.h>

#include <cstdint>

CV_BEGIN_EXPORTS

namespace cvsec {

// The accounts' generation as of now: it starts at 1 and grows by one for each change seen, so equal numbers mean
// nothing changed in between. Whoever keeps something made from the accounts takes the generation first, then
// reads the accounts, and makes it again once the generation differs. Any thread.
uint64_t AccountsGeneration();

}  // namespace cvsec

CV_END_EXPORTS
