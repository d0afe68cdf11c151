// KsObjectAccess: the caller's access to one persistent object, as its CKSObject keeps it. The mask of rights
// the caller holds (view, edit, ...), the caller object's secondary rights when the object was bound through a
// caller object, and whether that narrowing took the edit right away. Every change goes through the steps below,
// each of which checks the state's invariant (CV_ASSERT: Debug and sanitizer builds):
//   - the edit right is denied only by a caller object, and only by one whose secondary rights lack it;
//   - without a caller object there are no secondary rights.
#pragma once

#include "KsModelIds.h"

#include <Base/Errors.h>
#include <Base/Types.h>

class KsObjectAccess {
 public:
  LONG Mask() const { return mask_; }
  bool Allows(DWORD right) const { return (mask_ & static_cast<LONG>(right)) != 0; }
  LONG SecondaryMask() const { return secondary_; }
  bool NarrowedByCaller() const { return narrowedByCaller_; }
  bool EditDenied() const { return editDenied_ != 0; }

  // A new evaluation of the object's rights begins: no denial of an earlier one stands.
  void BeginEvaluation();
  // Every right (no security part, or the creator of what it made).
  void GrantAll();
  // The caller object's secondary rights; from now on they narrow every evaluation that asks for them.
  void TakeCallerRights(LONG secondary);
  // The caller's rights: effective (from the object's own descriptor), narrowed by the caller object's secondary
  // rights when byCaller. E_ACCESSDENIED when neither view nor edit is left (the mask is kept all the same).
  HRESULT Narrow(LONG effective, bool byCaller);
  // Narrow again with the caller object the object was bound through, if any.
  HRESULT NarrowAgain(LONG effective) { return Narrow(effective, narrowedByCaller_); }
  // Takes rights away (a role-based demand the caller does not meet).
  void Withdraw(DWORD rights);

  // The invariant above; aborts in checked builds when it does not hold.
  void Check() const;

 private:
  LONG mask_ = static_cast<LONG>(kKsRightsAll);
  LONG secondary_ = 0;
  LONG editDenied_ = 0;
  bool narrowedByCaller_ = false;
};

// The caller's rights on an object: effective (from its own descriptor) narrowed by secondary (the caller
// object's secondary descriptor; null when there is no caller object). *editDenied is 1 when the narrowing took
// the edit right away. E_ACCESSDENIED when neither view (0x2000) nor edit (0x4000) is left.
HRESULT KsNarrowAccess(LONG effective, const LONG* secondary, LONG* mask, LONG* editDenied);
