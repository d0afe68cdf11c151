// CV_ASSERT(condition, why): an invariant of state that several threads or callers share, checked in Debug builds
// and in the sanitizer build (both define CORVANA_CHECKS), compiled out of the others: there the condition is not
// evaluated, so it may cost what it needs (a walk over a list), but must have no effect the code relies on.
//
// A failed check names the file, the line, the condition and why it must hold on stderr and aborts the process:
// state that breaks an invariant is not worked on further, and the abort points at the first wrong step rather
// than at a later symptom.
#pragma once

#include <Base/Export.h>

CV_BEGIN_EXPORTS

// Reports the failed check and aborts. Called by CV_ASSERT; never returns.
[[noreturn]] void CvAssertionFailed(const char* file, int line, const char* condition, const char* why);

CV_END_EXPORTS

#if defined(CORVANA_CHECKS)
#define CV_ASSERT(condition, why) \
  ((condition) ? static_cast<void>(0) : CvAssertionFailed(__FILE__, __LINE__, #condition, why))
#else
#define CV_ASSERT(condition, why) static_cast<void>(sizeof(!(condition)))
#endif
