// CryptProtectData / CryptUnprotectData as AES-256-GCM.
//
// Blob layout (integers little-endian):
//   0  magic "CVDP"          4  version (1)       5  scope (0 user, 1 machine)      6  reserved (0, 2 bytes)
//   8  description bytes n (UTF-16, no terminator)                                  12 description
//   12+n nonce (12 bytes)    24+n ciphertext      last 16 bytes: GCM tag
// The header with its description, followed by the optional entropy, is the authenticated additional data, so
// changing any of them, the nonce, the ciphertext or the tag fails the tag check.
#include "ProtectionKey.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Security/DataProtection.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace cvsec;

namespace {

constexpr uint8_t kMagic[4] = {'C', 'V', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 12;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kChunk = size_t{1} << 30;  // EVP takes int lengths

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL BadData() { return Fail(static_cast<DWORD>(NTE_BAD_DATA)); }

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Feeds size bytes to the cipher in int-sized parts; out null: additional data.
bool Update(EVP_CIPHER_CTX* ctx, uint8_t* out, const uint8_t* in, size_t size) {
  int len = 0;
  for (size_t done = 0; done < size; done += kChunk) {
    const int part = static_cast<int>(std::min(kChunk, size - done));
    if (EVP_CipherUpdate(ctx, out ? out + done : nullptr, &len, in + done, part) != 1) return false;
  }
  return true;
}

// Runs the cipher over the additional data and the text; encrypt selects the direction. Decrypting checks tag.
bool Crypt(bool encrypt, const uint8_t* key, const uint8_t* nonce, const std::vector<uint8_t>& aad,
           const DATA_BLOB* entropy, const uint8_t* in, size_t size, uint8_t* out, uint8_t* tag) {
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key, nonce, encrypt) != 1 ||
      !Update(ctx.get(), nullptr, aad.data(), aad.size()) ||
      (entropy && !Update(ctx.get(), nullptr, entropy->pbData, entropy->cbData)) ||
      !Update(ctx.get(), out, in, size)) {
    return false;
  }
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) return false;
  if (EVP_CipherFinal_ex(ctx.get(), out + size, &len) != 1) return false;
  return !encrypt || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

std::vector<uint8_t> MakeHeader(bool machineScope, LPCWSTR description) {
  const size_t chars = description ? std::char_traits<char16_t>::length(description) : 0;
  std::vector<uint8_t> header(kHeaderSize + chars * sizeof(WCHAR));
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  header[4] = kVersion;
  header[5] = machineScope ? 1 : 0;
  PutU32(&header[8], static_cast<uint32_t>(chars * sizeof(WCHAR)));
  if (chars) std::memcpy(&header[kHeaderSize], description, chars * sizeof(WCHAR));
  return header;
}

// The header length of a well-formed blob, or 0.
size_t ParseHeader(const DATA_BLOB& blob) {
  const uint8_t* p = blob.pbData;
  if (blob.cbData < kHeaderSize + kNonceSize + kTagSize || std::memcmp(p, kMagic, sizeof kMagic) != 0 ||
      p[4] != kVersion || p[5] > 1 || p[6] != 0 || p[7] != 0) {
    return 0;
  }
  const uint32_t descriptionBytes = GetU32(p + 8);
  if (descriptionBytes % sizeof(WCHAR) != 0 ||
      descriptionBytes > blob.cbData - kHeaderSize - kNonceSize - kTagSize) {
    return 0;
  }
  return kHeaderSize + descriptionBytes;
}

bool ValidBlob(const DATA_BLOB* blob) { return blob && (blob->cbData == 0 || blob->pbData); }

BOOL Protect(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, DWORD flags, DATA_BLOB* out) {
  const bool machine = (flags & CRYPTPROTECT_LOCAL_MACHINE) != 0;
  const std::vector<uint8_t> header = MakeHeader(machine, description);
  ProtectionKey key;
  if (DWORD error = key.Load(machine, ProtectionKey::Use::kProtect); error != ERROR_SUCCESS) return Fail(error);
  const size_t total = header.size() + kNonceSize + in->cbData + kTagSize;
  if (total > 0xFFFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
  auto* blob = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, total));
  if (!blob) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(blob, header.data(), header.size());
  uint8_t* nonce = blob + header.size();
  uint8_t* cipherText = nonce + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1 ||
      !Crypt(true, key.data(), nonce, header, entropy, in->pbData, in->cbData, cipherText, cipherText + in->cbData)) {
    LocalFree(blob);
    return Fail(ERROR_INVALID_FUNCTION);
  }
  *out = DATA_BLOB{static_cast<DWORD>(total), blob};
  return TRUE;
}

BOOL Unprotect(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, DATA_BLOB* out) {
  const size_t headerSize = ParseHeader(*in);
  if (headerSize == 0) return BadData();
  const std::vector<uint8_t> header(in->pbData, in->pbData + headerSize);
  ProtectionKey key;
  if (DWORD error = key.Load(header[5] == 1, ProtectionKey::Use::kUnprotect); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  const uint8_t* nonce = in->pbData + headerSize;
  const size_t size = in->cbData - headerSize - kNonceSize - kTagSize;
  std::vector<uint8_t> tag(in->pbData + in->cbData - kTagSize, in->pbData + in->cbData);
  auto* clear = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, size + 1));
  if (!clear) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (!Crypt(false, key.data(), nonce, header, entropy, nonce + kNonceSize, size, clear, tag.data())) {
    OPENSSL_cleanse(clear, size + 1);
    LocalFree(clear);
    return BadData();
  }
  if (description) {
    const size_t chars = (headerSize - kHeaderSize) / sizeof(WCHAR);
    *description = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (chars + 1) * sizeof(WCHAR)));
    if (!*description) {
      OPENSSL_cleanse(clear, size + 1);
      LocalFree(clear);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::memcpy(*description, header.data() + kHeaderSize, chars * sizeof(WCHAR));
  }
  *out = DATA_BLOB{static_cast<DWORD>(size), clear};
  return TRUE;
}

}  // namespace

extern "C" BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                                 CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut) {
  if (!ValidBlob(dataIn) || !dataOut || (entropy && !ValidBlob(entropy))) return Fail(ERROR_INVALID_PARAMETER);
  *dataOut = DATA_BLOB{0, nullptr};
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] { return Protect(dataIn, description, entropy, flags, dataOut); });
}

extern "C" BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                                   CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut) {
  if (!ValidBlob(dataIn) || !dataOut || (entropy && !ValidBlob(entropy))) return Fail(ERROR_INVALID_PARAMETER);
  *dataOut = DATA_BLOB{0, nullptr};
  if (description) *description = nullptr;
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] { return Unprotect(dataIn, description, entropy, dataOut); });
}
