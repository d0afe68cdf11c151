// The form in which a database server account's password is stored now: one marker byte (kProtectedPasswordMarker)
// followed by the password's UTF-16LE code units and a NUL code unit protected with the machine's data protection
// (CryptProtectData, machine scope). The protected blob's length is always even, so the stored form's length is
// always odd, while the old form's (LegacyPasswordCipher.h) is always a multiple of 8: the length alone tells the
// two apart, and the marker guards against a stray odd value.
//
// The machine scope's key is the state root's keys/machine.key, owned by root and readable by no one else: any
// process of the machine's root account can read the password back, another account cannot (the hive that holds the
// value is readable by every local account, so the key file is what protects the password).
#pragma once

#include <Base/Errors.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kProtectedPasswordMarker = 0x02;

// True when stored has the protected form's shape (odd length, the marker); it may still fail to unprotect.
bool IsProtectedPasswordForm(const std::vector<uint8_t>& stored);

// The stored form of password. Fails with the data protection's error (HRESULT_FROM_WIN32), for example when the
// machine key may not be made or read by this process.
HRESULT ServerPasswordProtect(const std::u16string& password, std::vector<uint8_t>* stored);

// The password of a stored form; it ends at the first NUL code unit. Not the protected form, damaged or another
// machine's -> NTE_BAD_DATA; a key this process may not read -> HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
HRESULT ServerPasswordUnprotect(const std::vector<uint8_t>& stored, std::u16string* password);
