// Readiness reports to systemd ("READY=1", "STOPPING=1", "STATUS=...") when the process was started by a unit of
// Type=notify: one datagram to $NOTIFY_SOCKET (a path, or "@" for an abstract name). Without it, nothing happens.
#pragma once

#include <string>

// True when NOTIFY_SOCKET is set (whether or not the datagram went through).
bool SdNotify(const std::string& state);
bool SdNotifyAvailable();
