// The way out to syslog (and so to the journal), behind a seam that tests replace to see what would be sent.
#pragma once

#include <string>
#include <string_view>

// Receives what SyslogSink::Send would send: the full priority (facility | level), the identity ("" for the
// program's name) and the line.
using CvSyslogHook = void (*)(int priority, const std::string& identity, const std::string& line);

class SyslogSink {
 public:
  // Sends one message; never fails (syslog reports nothing back). Safe from any thread: the identity is set,
  // used and dropped under one lock.
  static void Send(int priority, std::string_view identity, std::string_view line);
  // A non-null hook receives the messages instead of syslog, process-wide, until it is reset with null.
  static void SetHookForTests(CvSyslogHook hook);
};
