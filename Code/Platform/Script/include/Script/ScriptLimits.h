// The bounds one call into a script runs under: a stored script must not hang or exhaust the server.
#pragma once

#include <cstdint>

struct ScriptLimits {
  // Statements and procedure calls one Run, Eval or AddCode may execute.
  uint64_t maxSteps = 10'000'000;
  // Nested procedure calls (recursion).
  uint32_t maxCallDepth = 100;
  // Bytes of text and array storage one call may create, counted as they are made (a bound on what is live).
  uint64_t maxMemory = 64ull << 20;
};
