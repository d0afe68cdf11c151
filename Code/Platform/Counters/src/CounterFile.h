// The layout of one publisher's mapping, run/counters/<pid>-<n>.cnt: a header, then the counter slots. The
// publisher fills everything and stores the magic last (release), so a reader that sees the magic (acquire)
// sees whole names; values are read and written with 64-bit atomics.
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace counters {

constexpr uint32_t kMagic = 0x43505643;  // "CVPC"
constexpr size_t kNameChars = 64;        // with the terminating NUL
constexpr size_t kMaxCounters = 256;

struct Header {
  uint32_t magic;
  uint32_t count;
  int32_t pid;
  uint32_t reserved;
  char16_t object[kNameChars];
  char16_t instance[kNameChars];
};

struct Slot {
  char16_t name[kNameChars];
  int64_t value;
};

inline size_t FileSize(size_t count) { return sizeof(Header) + count * sizeof(Slot); }

// One publisher as a reader sees it at one moment.
struct Snapshot {
  std::u16string object;
  std::u16string instance;
  std::vector<std::pair<std::u16string, LONGLONG>> values;
};

// The folder (created when missing) into *dir.
DWORD Folder(std::string* dir);
// Every publisher whose process is alive; files of ended processes are skipped (and removed when possible).
std::vector<Snapshot> ReadAll();
bool ProcessAlive(int32_t pid);

}  // namespace counters
