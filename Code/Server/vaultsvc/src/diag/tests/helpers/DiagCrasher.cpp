// A program that installs the vault server's crash reports and then fails on purpose in the way its argument
// names, for the crash-report tests: read-null, write-null, divide, overflow, abort, throw, breakpoint; and, with
// every file descriptor taken first (as in a full file table), catch-without-files (a thrown exception is caught,
// exit code 0) and throw-without-files (uncaught).
#include "diag/CKsCrashReporter.h"

#include <Base/Errors.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

volatile int g_zero = 0;
int* volatile g_null = nullptr;

__attribute__((noinline)) int ReadThroughNull() { return *g_null; }
__attribute__((noinline)) void WriteThroughNull() { *g_null = 1; }
__attribute__((noinline)) int DivideByZero() { return 7 / g_zero; }
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // The exit no call reaches keeps the compiler from calling the recursion endless.
  if (depth < 0) return 0;
  return Recurse(depth + 1) + frame[0];
}
__attribute__((noinline)) void ThrowUncaught() { throw std::runtime_error("the crasher's own failure"); }

// Takes every descriptor the process may still open; what it took stays open until the process ends.
void TakeEveryFile() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 256) {
    files.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
  }
}

int CatchWithoutFiles() {
  TakeEveryFile();
  try {
    ThrowUncaught();
  } catch (const std::runtime_error&) {
    return 0;
  }
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  if (FAILED(CKsCrashReporter::Install(argv[2], u"CrashTest"))) return 3;
  if (mode == "read-null") return ReadThroughNull();
  if (mode == "write-null") WriteThroughNull();
  if (mode == "divide") return DivideByZero();
  if (mode == "overflow") return Recurse(0);
  if (mode == "abort") std::abort();
  if (mode == "throw") ThrowUncaught();
  if (mode == "catch-without-files") return CatchWithoutFiles();
  if (mode == "throw-without-files") {
    TakeEveryFile();
    ThrowUncaught();
  }
  if (mode == "breakpoint") {
    __asm__ volatile("int3");
    std::puts("continued");
    return 0;
  }
  return 4;
}
