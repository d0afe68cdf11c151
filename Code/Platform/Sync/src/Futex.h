// Futex helpers shared by this library's files. Words may live in memory shared between processes, so the
// shared (non-private) futex operations are used throughout.
#pragma once

#include <atomic>
#include <cstdint>

namespace cvsync {

// Blocks while *word == expected, at most timeoutMs (negative: no limit). Returns on wake, timeout, signal
// or a changed value; callers re-check their condition.
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, int64_t timeoutMs);
void FutexWakeAll(std::atomic<uint32_t>* word);
void FutexWakeOne(std::atomic<uint32_t>* word);
// Blocks while every words[i] == expected[i] (up to 128 words), at most timeoutMs. Without the kernel's
// vector wait it polls every millisecond.
void FutexWaitAny(std::atomic<uint32_t>* const* words, const uint32_t* expected, int count, int64_t timeoutMs);

// Milliseconds on the monotonic clock.
int64_t MonotonicMs();

}  // namespace cvsync
