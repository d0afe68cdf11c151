#include "CallerScope.h"

namespace {

thread_local const CvCallerIdentity* tCaller = nullptr;

}  // namespace

CallerScope::CallerScope(const CvCallerIdentity* caller) : previous_(tCaller) { tCaller = caller; }

CallerScope::~CallerScope() { tCaller = previous_; }

bool CallerScope::Current(CvCallerIdentity* out) {
  if (!tCaller) return false;
  *out = *tCaller;
  return true;
}
