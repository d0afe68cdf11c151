// KsContentIndexSourceRegistration: names the vault server's document source as the one the full-text index
// service reads a data store's objects from (the data store's value under the service's "Sources" key). Written
// when the document model is registered into a data store's vault; writing it again changes nothing.
#pragma once

#include <Base/Types.h>

#include <string>

namespace edm {

class KsContentIndexSourceRegistration {
 public:
  // HRESULT_FROM_WIN32 of a failed registry call; E_INVALIDARG for an empty name.
  static HRESULT Register(const std::u16string& dataStore);
};

}  // namespace edm
