#include "CallerScope.h"

namespace {

thread_local const CvCallerIdentity* tCaller = nullptr;
thread_local const void* tMark = nullptr;  // the runtime's served call as the innermost scope began

}  // namespace

CallerScope::CallerScope(const CvCallerIdentity* caller) : previous_(tCaller), previousMark_(tMark) {
  tCaller = caller;
  tMark = CvServedCallMark();
}

CallerScope::~CallerScope() {
  tCaller = previous_;
  tMark = previousMark_;
}

bool CallerScope::Current(CvCallerIdentity* out) {
  if (!tCaller || CvServedCallMark() != tMark) return false;
  *out = *tCaller;
  return true;
}
