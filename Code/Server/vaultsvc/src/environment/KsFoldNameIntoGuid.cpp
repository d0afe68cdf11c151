#include "KsFoldNameIntoGuid.h"

#include "CKSError.h"

#include <Base/WideString.h>

#include <string>

namespace edm {

HRESULT KsFoldNameIntoGuid(CKSError& error, const OLECHAR* name, GUID* id) {
  if (!name || !id) return error.Raise(E_INVALIDARG);
  const std::u16string upper = CvToUpper(name);
  uint8_t* tail = id->Data4 + 2;  // bytes 10 to 15 of the ID
  for (int i = 0; i < 6; ++i) tail[i] = 0;
  int index = 0;
  unsigned shift = 0;
  for (char16_t unit : upper) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
    for (uint8_t b : bytes) {
      tail[index] ^= static_cast<uint8_t>((b << shift) & 0xFF);
      if (++index == 6) {
        index = 0;
        shift = (shift + 1) % 8;
      }
    }
  }
  return S_OK;
}

}  // namespace edm
