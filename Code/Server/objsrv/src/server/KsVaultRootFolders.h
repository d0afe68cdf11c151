// KsVaultRootFolders: a vault has one root folder, the one child of its root object over the root-folder link.
// Sections that each made a root folder at a vault's first use left vaults with several, and then get_Root and
// path look-ups answer "not unique" to every account. The check counts the root folders; the mend keeps the one
// made first, moves what the others hold (their sub-folders and documents) into it and takes the others from the
// root object, so nothing filed in any of them is lost.
//
// Threads: the caller's; each call works in a section of its own, ended before it returns.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

struct IKSDataStore;

class KsVaultRootFolders {
 public:
  // The number of root folders of the data store's default vault.
  static HRESULT Count(CKSError& error, IKSDataStore* store, LONG* count);
  // Leaves the default vault with at most one root folder, committed; *taken: the root folders taken away.
  static HRESULT Mend(CKSError& error, IKSDataStore* store, LONG* taken);
  // The check's findings text with `extra` root folders more than one added to it (an empty text: none so far), in
  // the check's form: "<n> inconsistencies were found: <kind> (<count>); ... ."; the lines below the first, which
  // name what the findings concern, are kept below it.
  static std::u16string AddFinding(const std::u16string& findings, LONG extra);
};
