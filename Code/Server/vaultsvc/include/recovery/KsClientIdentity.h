// KsClientIdentity: the calling thread takes the identity of the client of the call it serves for as long as the
// holder lives, so that files the server writes, moves or removes on a client's behalf are reached as that client.
// A call whose client cannot be impersonated is refused rather than carried out under the server's own identity.
#pragma once

#include <Base/Types.h>

namespace edm {

class KsClientIdentity {
 public:
  KsClientIdentity();
  ~KsClientIdentity();
  KsClientIdentity(const KsClientIdentity&) = delete;
  KsClientIdentity& operator=(const KsClientIdentity&) = delete;

  // S_OK while the client's identity is held; E_ACCESSDENIED when it could not be taken.
  HRESULT Result() const;

 private:
  HRESULT hr_;
};

}  // namespace edm
