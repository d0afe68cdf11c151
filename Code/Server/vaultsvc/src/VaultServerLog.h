// The vault server's log lines: one line each on standard output ("vaultsvc: ..."), which the service manager
// and scripts/serve pass on (journald under systemd).
#pragma once

#include <Base/Types.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline void VaultServerLog(const std::string& line) {
  std::fprintf(stdout, "vaultsvc: %s\n", line.c_str());
  std::fflush(stdout);
}

// Why the server does not serve: on standard error (which the service manager keeps) and in the log, but once
// where both are the same file (a terminal, or "2>&1"), so that the reader sees each refusal once.
inline void VaultServerLogError(const std::string& line) {
  std::fprintf(stderr, "vaultsvc: %s\n", line.c_str());
  std::fflush(stderr);
  struct stat out {}, error {};
  const bool same = fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
                    out.st_dev == error.st_dev && out.st_ino == error.st_ino;
  if (!same) VaultServerLog(line);
}

// A result code as the log shows it ("0x8007000D").
inline std::string VaultServerCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}
