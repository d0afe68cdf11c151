// Filing documents and folders in a folder: which of the caller's rights (masks of the object layer) let it add a
// child to a folder and take one out of it, shared by the object layer's links and the vault server's folders.
//
// On a folder the create right (kKsRightCreate) is the right to add: it files new children in the folder without
// letting its holder change the folder. Taking a child out (a removal, a move away, a rename in the folder) needs
// the folder's edit right, or the right to add together with the edit right on the child, which the account that
// made the child holds: so in a folder every account may add to, each account takes out what it may change, and
// nobody else's.
#pragma once

#include "KsModelIds.h"

// Whether role files a document or folder in a folder.
inline bool KsIsFilingLink(REFGUID role) {
  return role == kKsFolderContainmentLink || role == kKsDocumentContainmentLink;
}

// Whether folder rights let the caller add a child.
inline bool KsMayFileIn(DWORD folder) { return (folder & (kKsRightEdit | kKsRightCreate)) != 0; }

// Whether the caller takes a child out of a folder by its rights on the child: the folder's right to add and the
// child's edit right.
inline bool KsMayTakeOutOwn(DWORD folder, DWORD child) {
  return (folder & kKsRightCreate) && (child & kKsRightEdit);
}

// Whether folder rights and child rights (the caller's on the child) let the caller take the child out.
inline bool KsMayTakeOut(DWORD folder, DWORD child) { return (folder & kKsRightEdit) || KsMayTakeOutOwn(folder, child); }
