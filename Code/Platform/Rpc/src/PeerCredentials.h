// The identity of the process at the other end of a Unix socket, as the kernel reports it.
#pragma once

#include <ComRuntime/RemoteHooks.h>

#include <memory>

// The peer of connected Unix socket fd (uid, gid, pid, supplementary groups); null when the kernel gives none.
std::shared_ptr<CvCallerIdentity> PeerCredentialsOf(int fd);
