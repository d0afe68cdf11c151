// KsVaultFolderNames: a folder's children (its sub-folders and documents together) carry names no other child of
// that folder carries, compared as path look-ups compare them (without regard to case). Transactions that each
// made a child of one name and committed at once left folders with several, and then path look-ups cannot tell
// which is meant. The check finds them; the mend leaves every folder with one child per name and loses nothing:
// a later folder of a name is merged into the first one made of that name (what it holds is filed there, and
// children of one name that meet there are treated the same way), unless the two are folders of different
// classes; a later child that cannot be merged (a document, or a folder of another class) keeps everything under
// the next free name "<name> (n)" (a document's extension stays last). After the mend's commit, each name's claim in
// a folder it touched (KsChildNameClaims.h) names the child that holds the name.
//
// Threads: the caller's; each call works in a section of its own, ended before it returns.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>
#include <vector>

struct IKSDataStore;

class KsVaultFolderNames {
 public:
  // *count: the children of the default vault's folders whose name an earlier child of their folder carries;
  // *paths: the path of each such name ("\A\B" for B in A below the root folder), each once.
  static HRESULT Find(CKSError& error, IKSDataStore* store, LONG* count, std::vector<std::u16string>* paths);
  // Leaves every folder of the default vault with one child per name, committed; *mended: the children merged or
  // renamed (S_OK and 0 when there were none).
  static HRESULT Mend(CKSError& error, IKSDataStore* store, LONG* mended);
  // The check's findings text with count such children added and the paths named below it.
  static std::u16string AddFinding(const std::u16string& findings, LONG count,
                                   const std::vector<std::u16string>& paths);
  // The name that takes the place of name (a document's when document) as the n-th of its kind: "Spec (2).pdf",
  // "Crowd (2)".
  static std::u16string NumberedName(const std::u16string& name, bool document, LONG n);
};
