// Data protection: AES-256-GCM under a key file of the state root. With CRYPTPROTECT_LOCAL_MACHINE the key is
// keys/machine.key (any process of this machine that can read it may unprotect), otherwise the process user's
// keys/users/<SID>.key. Both are made on first use: 32 random bytes, mode 0600.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;
using CRYPT_INTEGER_BLOB = DATA_BLOB;

struct CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
};

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD CRYPTPROTECT_AUDIT = 0x10;
constexpr DWORD CRYPTPROTECT_VERIFY_PROTECTION = 0x40;

extern "C" {
// Encrypts dataIn; description (may be null) and entropy (may be null) are bound to the result, which the caller
// frees with LocalFree. Failure: FALSE with ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED (key unreadable) or
// ERROR_NOT_ENOUGH_MEMORY.
BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
// Decrypts a blob made by CryptProtectData; the scope is the blob's own. The clear text and the description
// (when asked) are LocalAlloc memory the caller frees (and should wipe). A damaged or foreign blob or other
// entropy: FALSE with last error NTE_BAD_DATA; an unreadable key: ERROR_ACCESS_DENIED.
BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
}

CV_END_EXPORTS
