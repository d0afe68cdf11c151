// KsChildNameClaims: one display name per folder, also between transactions that commit at once.
//
// The folder layer checks a new or changed name against the folder's committed children and the transaction's own,
// so two transactions that each file a child of one name into one folder pass that check together, and both would
// commit. The engine refuses the later of two commits that change one attribute value since the later began (its
// first-committer rule); a transaction therefore writes, just before it commits, a claim for each name it gave a
// child of a folder: a context-free attribute of the folder named after the name (a digest of the name in lower
// case), whose value is the child's ID text. Two transactions that claim one name in one folder change one
// attribute value: the later commit fails whole with KSCI_E_NEWER_VALUE_EXIST, and its retry, or its next lookup,
// finds the first one's child. A transaction that began after the other committed is no conflict: its name check
// sees that child.
//
// Invariants:
//   1. Only the names children hold when the transaction commits are claimed: a document made as "New Document"
//      and then named "Report" claims "Report" alone, so that transactions that each make a new document in one
//      folder do not clash over the name a new document starts with.
//   2. A claim is written for each folder the child is filed in over the folder or document containment role, as
//      the transaction's context path shows the child (the path noted with it).
//   3. Claims are context-free: two transactions that give one name to children of one folder in two private
//      contexts at once conflict as well; the later one's retry then commits.
//   4. A claim's attribute is the folder's bookkeeping, not its data: copies of the folder leave it behind.
//
// Threads: owned by its section and used on the section's thread.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CKSError;
struct IKSCompoundItemService;

class KsChildNameClaims {
 public:
  // Whether name is the attribute of a claim.
  static bool IsClaim(std::u16string_view name);
  // The attribute that claims displayName in a folder.
  static std::u16string ClaimOf(std::u16string_view displayName);

  // Notes that child was filed in a folder or given a display name in the transaction, as seen through the context
  // path (levelCount level IDs, root first).
  void Note(const GUID& child, LONG levelCount, const GUID* levelIds);
  bool Empty() const { return noted_.empty(); }
  // Writes the claims of every noted child through service (the transaction's compound item service): for its
  // display name through its path, on each folder it is filed in there. A child gone or without a name claims
  // nothing. The notes are kept (a failed commit reports its conflict through them). Failures are taken over into
  // error.
  HRESULT Write(CKSError& error, IKSCompoundItemService* service);
  // The display name whose claim a commit failure's description names (the engine names the attribute whose newer
  // value refused the commit), or an empty text when it names none of the claims written.
  std::u16string ConflictingName(std::u16string_view description) const;
  // Forgets the notes and the claims written (at the end of each transaction).
  void Clear();

 private:
  HRESULT WriteFor(CKSError& error, IKSCompoundItemService* service, const GUID& child,
                   const std::vector<GUID>& path);

  std::map<GUID, std::vector<GUID>> noted_;
  // The claims written: attribute name, display name.
  std::vector<std::pair<std::u16string, std::u16string>> written_;
};
