// KsServerAccountCaller: whether the client of the call being served runs under the vault server's own account
// (a direct call from within the server counts as its own). The document source reads every object of a vault in
// privileged mode for the index service, which runs beside the server under the same account; any other client
// would read documents it may not see.
#pragma once

#include <Base/Types.h>

#include <vector>

namespace edm {

class KsServerAccountCaller {
 public:
  // S_OK for the server's own account; E_ACCESSDENIED for any other client or when the client cannot be told.
  static HRESULT Check();

 private:
  static bool UserOf(HANDLE token, std::vector<unsigned char>* sid);
};

}  // namespace edm
