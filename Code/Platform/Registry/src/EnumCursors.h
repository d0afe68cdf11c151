// Where recent enumerations by index stopped, so that the next step continues from there instead of counting
// from the first entry. An enumeration is named by the locations it reads (hive serials and key ids), so handles
// made per call (the predefined keys) continue too; a kept position is used only while the change tokens of every
// location are those it was read with, so any write in between sends the caller back to counting.
// Thread-safe.
#pragma once

#include <Base/Types.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct EnumPosition {
  DWORD index = 0;
  size_t loc = 0;                // values: the location the entry was read from
  int64_t seq = 0;               // values: its creation sequence there
  std::string uname;             // subkeys: its upper-cased name
  std::vector<uint64_t> tokens;  // the locations' change tokens when it was read
};

class EnumCursors {
 public:
  static EnumCursors& Instance();

  // Takes out a kept position of the enumeration at index or index - 1, read with these tokens.
  bool Take(const std::string& enumeration, DWORD index, const std::vector<uint64_t>& tokens, EnumPosition* out);
  void Keep(const std::string& enumeration, EnumPosition position);

 private:
  static constexpr size_t kPerEnumeration = 4;  // handles enumerating one key at once
  static constexpr size_t kEnumerations = 64;

  std::mutex mutex_;  // guards kept_
  std::unordered_map<std::string, std::deque<EnumPosition>> kept_;
};
