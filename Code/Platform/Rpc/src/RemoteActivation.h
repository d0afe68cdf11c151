// A client's way to a class object on another computer: the computer's endpoint (ComputerDirectory), a TLS
// 1.3 connection that trusts the certificate configured for it, a login with the caller's identity for that
// computer (without one, the credentials the user stored for it: StoredCredentials), then the class object
// from the broker the login gave. Connections are kept per endpoint and
// identity while the server keeps them open.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

struct COAUTHIDENTITY;

class RemoteActivation {
 public:
  // Any apartment thread: *ppv gets the class object as iid (one reference, owned by the caller; null on
  // failure). RPC_S_SERVER_UNAVAILABLE-based HRESULT when the computer cannot be reached or its certificate
  // is not trusted; E_ACCESSDENIED when it refuses the login; the server's REGDB_E_CLASSNOTREG.
  static HRESULT GetClassObject(const char16_t* computer, const COAUTHIDENTITY* identity, REFCLSID clsid,
                                REFIID iid, void** ppv);
};
