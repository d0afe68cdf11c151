// Whether the share functions may answer: they serve only while the built-in "LanmanServer" service runs.
#pragma once

#include <Directory/NetApi.h>

namespace cvdir {

class ShareServer {
 public:
  // NERR_Success while "LanmanServer" runs, else NERR_ServerNotStarted. The service manager is asked as any
  // client asks it; while none answers (a root whose manager is not started), the state the service kept decides,
  // which is what the manager will report once it runs: a server an administrator stopped stays stopped.
  static NET_API_STATUS CheckStarted();
};

}  // namespace cvdir
