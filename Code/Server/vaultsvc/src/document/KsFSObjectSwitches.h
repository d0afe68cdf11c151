// The server-wide switches of the file-system part, DWORD values under "<product root>\Server": read once per
// process on first use and kept (a switch changed later takes effect when the server starts again).
//   "EnforceRenamePrivilege": non-zero makes a rename of an existing document or folder need "_DOCUMENT_RENAME" /
//   "_FOLDER_RENAME"; default off (absent or unreadable).
//   "UseImportedFrom": 0 makes storing the import source of a document a no-op; default on.
// Threads: any; the first reading is made once under the runtime's static-initialisation guard.
#pragma once

namespace edm {

bool KsIsRenamePrivilegeEnforced();
bool KsIsImportedFromUsed();
// Reads both switches again (tests that change them, on a state root of their own).
void KsRereadFSObjectSwitches();

}  // namespace edm
