// Password hashes of the test account file: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" (PBKDF2 with
// HMAC-SHA-256 through libcrypto, 32-byte hash). A hash that starts with '!' belongs to a locked account (the
// rest is the hash, as in the system's shadow file).
#pragma once

#include <string>

namespace cvsec {

// A new hash of password with a random 16-byte salt.
std::string HashPassword(const std::string& password, unsigned iterations = 10000);
// Whether password matches hash (without its '!'); a malformed hash matches nothing. Compared in constant time.
bool PasswordMatches(const std::string& password, const std::string& hash);

}  // namespace cvsec
