#include <Base/Assert.h>

#include <cstdio>
#include <cstdlib>

void CvAssertionFailed(const char* file, int line, const char* condition, const char* why) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, condition, why);
  std::fflush(stderr);
  std::abort();
}
