#include "WireText.h"

bool WireText(capnp::Data::Reader data, std::u16string* text) {
  if (data.size() % 2 != 0) return false;
  text->clear();
  for (size_t i = 0; i < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) return false;
    text->push_back(c);
  }
  return true;
}

kj::Array<kj::byte> WireTextBytes(const std::u16string& text) {
  auto bytes = kj::heapArray<kj::byte>(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<kj::byte>(text[i] & 0xff);
    bytes[2 * i + 1] = static_cast<kj::byte>(text[i] >> 8);
  }
  return bytes;
}
