#include "LegacyPasswordCipher.h"

// The low-level Blowfish calls are what the old form needs (ECB on single blocks with a short key); OpenSSL 3 keeps
// them, marked as deprecated in favour of its providers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

namespace {

uint32_t ReadWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void WriteWord(uint32_t w, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

bool LegacyPasswordDecipher(const std::string& key, const std::vector<uint8_t>& stored, std::u16string* password) {
  if (stored.size() % 8 != 0 || key.empty() || key.size() > kLegacyPasswordKeyMax) return false;
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  std::vector<uint8_t> buffer = stored;
  for (size_t at = 0; at < buffer.size(); at += 8) {
    uint8_t* block = buffer.data() + at;
    BF_LONG halves[2] = {ReadWord(block), ReadWord(block + 4)};
    BF_decrypt(halves, &schedule);
    WriteWord(halves[0], block);
    WriteWord(halves[1], block + 4);
  }
  OPENSSL_cleanse(&schedule, sizeof(schedule));
  password->clear();
  for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(buffer[i] | buffer[i + 1] << 8);
    if (c == 0) break;
    password->push_back(c);
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return true;
}
