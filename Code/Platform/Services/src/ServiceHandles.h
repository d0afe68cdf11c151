// This process's service-manager handles: a manager handle, or a service handle naming its service. Handle
// values are small numbers never reused while the process lives, so a stale handle is never taken for a new one.
#pragma once

#include <Services/Services.h>

#include <cstdint>
#include <string>

struct ServiceHandle {
  bool isManager = true;
  std::u16string service;
  DWORD access = 0;
  uint64_t session = 0;  // the connection to another computer's manager (its remote hooks'); 0: this computer's
};

class ServiceHandles {
 public:
  static SC_HANDLE Add(ServiceHandle handle);
  // False for a handle that is not open (closed, never made, or of the wrong kind when wantManager says).
  static bool Get(SC_HANDLE handle, ServiceHandle* out);
  // *lastOfSession: the session whose last handle this was (to be disconnected), else 0.
  static bool Remove(SC_HANDLE handle, uint64_t* lastOfSession);
};
