// The form in which older versions stored a database server account's password: the UTF-16LE code units and a NUL
// code unit, zero-padded to a multiple of 8 bytes, enciphered block by block with Blowfish (ECB, 16 rounds), each
// block's halves read and written as little-endian 32-bit words. Its key was the same on every machine, so the form
// hides nothing from anyone who can read the value; it is only read here (to move such a value to the protected
// form), never written. The key comes from a setting (ServerAccount.h), not from this code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The longest key Blowfish takes (448 bits).
constexpr size_t kLegacyPasswordKeyMax = 56;

// The password of an old stored form; the password ends at the first NUL code unit. False for a length that is not
// a multiple of 8 and for a key that is empty or longer than kLegacyPasswordKeyMax.
bool LegacyPasswordDecipher(const std::string& key, const std::vector<uint8_t>& stored, std::u16string* password);
