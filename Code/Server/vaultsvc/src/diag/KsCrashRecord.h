// What a crashing vault server sends to its crash-report writer: one fixed-size record in one datagram, built
// without allocating inside the signal handler, answered by one byte when the report is written.
#pragma once

#include <cstdint>

constexpr uint32_t KS_CRASH_RECORD_MAGIC = 0x4B534352;  // "KSCR"
constexpr unsigned KS_CRASH_MAX_FRAMES = 256;
constexpr unsigned KS_CRASH_TEXT_SIZE = 1024;

struct KsCrashRecord {
  uint32_t magic;
  int32_t signal;      // 0 for an uncaught C++ exception
  uint32_t code;       // exception code of a signal (see KsSignalFaults.h)
  uint32_t frameCount;
  uint64_t address;    // the faulting instruction
  uint64_t params[2];  // access kind and memory location of an access violation
  int32_t processId;
  int32_t threadId;
  uint64_t frames[KS_CRASH_MAX_FRAMES];  // return addresses, innermost first
  char text[KS_CRASH_TEXT_SIZE];         // the exception's description (uncaught C++ exceptions)
};
