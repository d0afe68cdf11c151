// A module for the loader tests: its static constructor and DllMain append to $CV_MODTEST_LOG
// ("C" for the constructor, the DllMain reason digit otherwise); DllMain answers CV_ATTACH_RESULT to
// process attach.
#include <cstdio>
#include <cstdlib>

namespace {

void Note(char what) {
  const char* log = getenv("CV_MODTEST_LOG");
  if (!log) return;
  if (FILE* f = fopen(log, "a")) {
    fputc(what, f);
    fclose(f);
  }
}

struct Constructed {
  Constructed() { Note('C'); }
} constructed;

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllMain(void* module, unsigned reason, void* reserved) {
  Note(static_cast<char>('0' + reason));
  return reason == 1 ? CV_ATTACH_RESULT : 1;
}

extern "C" __attribute__((visibility("default"))) int CvModTestAnswer() { return 42; }
