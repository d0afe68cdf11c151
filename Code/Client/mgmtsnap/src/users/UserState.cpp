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
  CString text;
  if (flags & kUserLocked) text += LoadSnapinString(kIdsUserStateLocked);
  if (flags & kUserNoAccount) text += LoadSnapinString(kIdsUserStateNoAccount);
  if (!(flags & kUserActive)) text += LoadSnapinString(kIdsUserStateInactive);
  return text;
}
