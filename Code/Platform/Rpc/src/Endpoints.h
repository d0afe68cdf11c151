// Where local servers publish themselves under the state root: run/com/<pid>.sock is a server process's
// socket, run/com/classes/<CLSID> names the live process serving a class ("<pid> <socket path>"). A record
// whose process is gone counts as absent.
#pragma once

#include <Base/Guid.h>

#include <string>
#include <sys/types.h>

struct ClassRecord {
  pid_t pid = 0;
  std::string socketPath;
};

// The folder of endpoints (created when missing), or empty when the state root is unusable.
std::string EndpointFolder();
// This process's socket path.
std::string OwnSocketPath();
// Records that this process serves clsid on socketPath. False when the record cannot be written.
bool WriteClassRecord(REFCLSID clsid, const std::string& socketPath);
// The live process serving clsid, or false.
bool ReadClassRecord(REFCLSID clsid, ClassRecord* out);
// True while pid names a running (not zombie) process.
bool ProcessAlive(pid_t pid);
