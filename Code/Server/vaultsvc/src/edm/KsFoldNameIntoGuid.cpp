#include "edm/KsFoldNameIntoGuid.h"

#include "CKSError.h"

#include <Base/WideString.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace edm {

HRESULT KsFoldNameIntoGuid(CKSError& error, const OLECHAR* name, GUID* id) {
  if (!name || !id) return error.Raise(E_INVALIDARG);
  const std::u16string upper = CvToUpper(name);
  std::vector<unsigned char> input(sizeof(GUID));
  std::memcpy(input.data(), id, sizeof(GUID));
  input.reserve(sizeof(GUID) + 2 * upper.size());
  for (char16_t unit : upper) {
    input.push_back(static_cast<unsigned char>(unit & 0xFF));
    input.push_back(static_cast<unsigned char>(unit >> 8));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 6) {
    return error.Raise(E_FAIL);
  }
  std::memcpy(id->Data4 + 2, digest, 6);  // bytes 10 to 15; the base's first ten bytes stay
  return S_OK;
}

}  // namespace edm
