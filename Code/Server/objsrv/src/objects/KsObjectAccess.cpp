#include "KsObjectAccess.h"

#include <Base/Assert.h>

HRESULT KsNarrowAccess(LONG effective, const LONG* secondary, LONG* mask, LONG* editDenied) {
  *mask = effective;
  *editDenied = 0;
  if (secondary) {
    if ((effective & kKsRightEdit) && !(*secondary & kKsRightEdit)) *editDenied = 1;
    *mask = effective & *secondary;
  }
  return (*mask & (kKsRightView | kKsRightEdit)) ? S_OK : E_ACCESSDENIED;
}

void KsObjectAccess::BeginEvaluation() {
  editDenied_ = 0;
  Check();
}

void KsObjectAccess::GrantAll() {
  mask_ = static_cast<LONG>(kKsRightsAll);
  Check();
}

void KsObjectAccess::TakeCallerRights(LONG secondary) {
  secondary_ = secondary;
  narrowedByCaller_ = true;
  Check();
}

HRESULT KsObjectAccess::Narrow(LONG effective, bool byCaller) {
  CV_ASSERT(!byCaller || narrowedByCaller_, "narrowing by a caller object needs its rights first");
  const HRESULT hr = KsNarrowAccess(effective, byCaller ? &secondary_ : nullptr, &mask_, &editDenied_);
  Check();
  return hr;
}

void KsObjectAccess::Withdraw(DWORD rights) {
  mask_ &= ~static_cast<LONG>(rights);
  Check();
}

void KsObjectAccess::Check() const {
  CV_ASSERT(editDenied_ == 0 || editDenied_ == 1, "the edit denial is a flag");
  CV_ASSERT(!editDenied_ || narrowedByCaller_, "only a caller object denies the edit right");
  CV_ASSERT(!editDenied_ || !(secondary_ & static_cast<LONG>(kKsRightEdit)),
            "a caller object that grants the edit right does not deny it");
  CV_ASSERT(narrowedByCaller_ || secondary_ == 0, "secondary rights come from a caller object");
}
