// Code of the resource test module: its static constructor writes the file named by $CV_RESTEST_MARKER,
// so a test sees whether reading the module's version information ran any of its code.
#include <cstdio>
#include <cstdlib>

namespace {

struct Marker {
  Marker() {
    if (const char* path = getenv("CV_RESTEST_MARKER")) {
      if (FILE* f = fopen(path, "w")) fclose(f);
    }
  }
} marker;

}  // namespace

extern "C" __attribute__((visibility("default"))) int CvResTestAnswer() { return 1; }
