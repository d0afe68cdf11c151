// A program that installs the vault server's crash reports and then fails on purpose in the way its argument
// names, for the crash-report tests: read-null, write-null, divide, overflow, abort, throw, breakpoint.
#include "CKsCrashReporter.h"

#include <Base/Errors.h>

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
  if (mode == "breakpoint") {
    __asm__ volatile("int3");
    std::puts("continued");
    return 0;
  }
  return 4;
}
