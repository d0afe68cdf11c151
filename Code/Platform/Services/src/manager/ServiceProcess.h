// A service's process: the program and arguments of its "ImagePath" command line (split by CvCommandLine;
// no shell runs, and a command line that a shell would act on is refused), the program found along PATH as the
// shell found it. It runs in a session of its own (so that a kill reaches its children too), with stdin on
// /dev/null, stdout and stderr inherited (the journal under systemd), the service end of a control socket pair
// named in its environment, and under the account its "ObjectName" names.
#pragma once

#include "ServiceConfig.h"

#include <sys/types.h>

class ServiceProcess {
 public:
  // On success *process holds the pid and the manager's end of the control connection (close-on-exec).
  // ERROR_BAD_EXE_FORMAT for a command line that cannot be run without a shell (said in the event log).
  // ERROR_INVALID_SERVICE_ACCOUNT for an unknown account, ERROR_SERVICE_LOGON_FAILED for another account while
  // the manager does not run as root.
  static DWORD Start(const ServiceConfig& config, ServiceProcess* process);

  // Whether pid, a child of this process, has ended; it is not reaped (its reader does that).
  static bool HasEnded(pid_t pid);

  // Ends the whole session of the process at once.
  static void Kill(pid_t pid);

  pid_t pid = -1;
  int controlFd = -1;
};
