// One message between the service manager and its clients or service processes: a list of UTF-8 fields,
// framed as a 32-bit count, then per field a 32-bit length and the bytes (host order: both ends are on this
// computer). A frame larger than kMaxBytes is refused, so a broken peer cannot make the reader allocate at will.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class WireMessage {
 public:
  static constexpr size_t kMaxBytes = 1 << 20;

  WireMessage() = default;
  explicit WireMessage(std::vector<std::string> fields) : fields_(std::move(fields)) {}

  WireMessage& Add(std::string field);
  WireMessage& Add(DWORD number);

  size_t Size() const { return fields_.size(); }
  const std::string& Text(size_t index) const;  // empty past the end
  DWORD Number(size_t index) const;             // 0 past the end or for a field that is not a number
  const std::vector<std::string>& Fields() const { return fields_; }

  // Writes the whole frame; false when the peer is gone.
  bool Send(int fd) const;
  // Reads one whole frame; false at the end of the stream or on a damaged frame.
  bool Receive(int fd);

  enum class Framing { kComplete, kPartial, kDamaged };
  // Takes the frame at the start of bytes (what a peer sent so far, read without blocking): kPartial while it is
  // incomplete, kDamaged when it can never become a frame within kMaxBytes.
  Framing Decode(const std::string& bytes);

 private:
  std::vector<std::string> fields_;
};
