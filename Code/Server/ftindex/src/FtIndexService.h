// The service's run: the index opened, the three classes served to other processes from the multithreaded
// apartment until a stop is asked, then the connections closed and the index closed. As a service it reports
// its states to the service manager; in the foreground it stops on SIGTERM or SIGINT.
#pragma once

#include <Base/Types.h>

class FtIndexService {
 public:
  static int RunAsService();
  static int RunInForeground();
};
