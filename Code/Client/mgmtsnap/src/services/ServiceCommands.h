// The service commands of the nodes that stand for a service: start, stop and restart (with the services that
// depend on it), each reporting a failure with the tools message of a start or a stop.
#pragma once

#include <Console/ConsoleHost.h>

class ServiceCommands {
 public:
  // *handled: whether command is a service command. A declined stop of the dependents gives E_ABORT and no message.
  static HRESULT Run(LONG command, bool* handled, IConsole* console, const char16_t* computer,
                     const char16_t* service);
};
