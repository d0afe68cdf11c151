// This process as a local server: a listening Unix socket (made on the first LOCAL_SERVER registration) and
// the records that tell clients which classes it serves.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

class LocalServerEndpoint {
 public:
  // Any thread: listens (once) and records clsid as served here. RPC_S_SERVER_UNAVAILABLE-based HRESULT when
  // the socket or the record cannot be made.
  static HRESULT Publish(REFCLSID clsid);
};
