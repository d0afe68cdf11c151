// What the manager and a service process say to each other over the control connection (a Unix stream socket
// pair the manager makes; the service's end is the descriptor named by kControlVariable in its environment).
//   service -> manager   "hello"                          the dispatcher is ready for "start"
//                        "status" name type state accepted win32 specific checkpoint waithint
//                        "handled" name                   the handler returned from the last control
//   manager -> service   "start" name args...             run the service's main function
//                        "control" name code              call its handler
// Clients reach the manager on <state root>/run/svcctl, one request per connection; the reply's first field is
// the Win32 code of the call.
#pragma once

inline constexpr const char* kControlVariable = "CORVANA_SERVICE_CONTROL";
inline constexpr const char* kManagerSocket = "svcctl";  // under run/
