// One block of memory laid out as the platform hands out results: the fixed structures first, then the SIDs and
// strings they point to. Pointer slots hold nothing until CopyTo writes the block to its final place and points
// them at their targets there.
#pragma once

#include <Base/Export.h>

#include <Base/Types.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

CV_BEGIN_EXPORTS

namespace cvsec {

class PackedBlock {
 public:
  explicit PackedBlock(size_t fixedSize) : bytes_(fixedSize) {}

  template <typename T>
  void Put(size_t offset, const T& value) {
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
  }
  // Appends bytes (aligned to align) and records that the pointer at slot points to them.
  void Append(size_t slot, const void* data, size_t size, size_t align = 4) {
    const size_t start = (bytes_.size() + align - 1) / align * align;
    slots_.push_back({slot, start});
    bytes_.resize(start + size);
    if (size) std::memcpy(bytes_.data() + start, data, size);
  }
  template <typename SidVector>
  void AppendSid(size_t slot, const SidVector& sid) {
    Append(slot, sid.data(), sid.size());
  }
  void AppendText(size_t slot, const std::u16string& text) {
    Append(slot, text.c_str(), (text.size() + 1) * sizeof(char16_t), 2);
  }
  // Records that the pointer at slot points to offset within the block (a table inside the fixed part).
  void PointAt(size_t slot, size_t offset) { slots_.push_back({slot, offset}); }
  size_t Size() const { return bytes_.size(); }
  void CopyTo(void* out) const {
    std::memcpy(out, bytes_.data(), bytes_.size());
    for (const auto& [slot, target] : slots_) {
      BYTE* address = static_cast<BYTE*>(out) + target;
      std::memcpy(static_cast<BYTE*>(out) + slot, &address, sizeof address);
    }
  }

 private:
  std::vector<BYTE> bytes_;
  std::vector<std::pair<size_t, size_t>> slots_;
};

}  // namespace cvsec

CV_END_EXPORTS
