#include "WireMessage.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void AppendLength(std::string* frame, uint32_t value) {
  frame->append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

WireMessage& WireMessage::Add(std::string field) {
  fields_.push_back(std::move(field));
  return *this;
}

WireMessage& WireMessage::Add(DWORD number) { return Add(std::to_string(number)); }

const std::string& WireMessage::Text(size_t index) const {
  static const std::string empty;
  return index < fields_.size() ? fields_[index] : empty;
}

DWORD WireMessage::Number(size_t index) const {
  const std::string& text = Text(index);
  if (text.empty()) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  return *end == '\0' ? static_cast<DWORD>(value) : 0;
}

bool WireMessage::Send(int fd) const {
  std::string frame;
  AppendLength(&frame, static_cast<uint32_t>(fields_.size()));
  for (const std::string& field : fields_) {
    AppendLength(&frame, static_cast<uint32_t>(field.size()));
    frame += field;
  }
  return frame.size() <= kMaxBytes && WriteAll(fd, frame.data(), frame.size());
}

bool WireMessage::Receive(int fd) {
  fields_.clear();
  uint32_t count = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&count), sizeof count)) return false;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length)) return false;
    total += length + sizeof length;
    if (total > kMaxBytes) return false;
    std::string field(length, '\0');
    if (!ReadAll(fd, field.data(), length)) return false;
    fields_.push_back(std::move(field));
  }
  return true;
}

WireMessage::Framing WireMessage::Decode(const std::string& bytes) {
  fields_.clear();
  size_t at = 0;
  auto take = [&](uint32_t* value) {
    if (bytes.size() - at < sizeof *value) return false;
    std::memcpy(value, bytes.data() + at, sizeof *value);
    at += sizeof *value;
    return true;
  };
  uint32_t count = 0;
  if (!take(&count)) return Framing::kPartial;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!take(&length)) return Framing::kPartial;
    total += length + sizeof length;
    if (total > kMaxBytes) return Framing::kDamaged;
    if (bytes.size() - at < length) return Framing::kPartial;
    fields_.emplace_back(bytes.data() + at, length);
    at += length;
  }
  return Framing::kComplete;
}
