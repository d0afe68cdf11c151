#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace cvsec {

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr size_t kHashSize = 32;

std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

bool FromHex(const std::string& text, std::vector<unsigned char>* bytes) {
  if (text.empty() || text.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    bytes->push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, unsigned iterations,
            std::vector<unsigned char>* out) {
  out->assign(kHashSize, 0);
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                           static_cast<int>(kHashSize), out->data()) == 1;
}

}  // namespace

std::string HashPassword(const std::string& password, unsigned iterations) {
  std::vector<unsigned char> salt(16), hash;
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 || !Derive(password, salt, iterations, &hash)) {
    throw std::runtime_error("password hash");
  }
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" + Hex(hash);
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = hash.find('$', start)) != std::string::npos; start = end + 1) {
    fields.push_back(hash.substr(start, end - start));
  }
  fields.push_back(hash.substr(start));
  unsigned iterations = 0;
  std::vector<unsigned char> salt, expected, actual;
  if (fields.size() != 4 || fields[0] != kScheme) return false;
  auto [end, ec] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), iterations);
  if (ec != std::errc() || iterations == 0 || iterations > 10'000'000) return false;
  if (!FromHex(fields[2], &salt) || !FromHex(fields[3], &expected) || expected.size() != kHashSize) return false;
  return Derive(password, salt, iterations, &actual) && CRYPTO_memcmp(actual.data(), expected.data(), kHashSize) == 0;
}

}  // namespace cvsec
