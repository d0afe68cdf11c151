#include "UserState.h"

#include "UserIds.h"

#include "SnapinStrings.h"

int KsUserStateImage(LONG flags) {
  if (flags & kUserLocked) return kImageUserLocked;
  if (flags & kUserNoAccount) return kImageUserWithoutAccount;
  if (flags & kUserActive) return kImageUserActive;
  return kImageUserInactive;
}

CString KsUserStateText(LONG flags) {
  // Read once: a list asks for every one of its users.
  static const CString locked = LoadSnapinString(kIdsUserStateLocked);
  static const CString noAccount = LoadSnapinString(kIdsUserStateNoAccount);
  static const CString inactive = LoadSnapinString(kIdsUserStateInactive);
  CString text;
  if (flags & kUserLocked) text += locked;
  if (flags & kUserNoAccount) text += noAccount;
  if (!(flags & kUserActive)) text += inactive;
  return text;
}
