// The vault server's log lines: one line each on standard output ("vaultsvc: ..."), which the service manager
// and scripts/serve pass on (journald under systemd).
#pragma once

#include <Base/Types.h>

#include <cstdio>
#include <string>

inline void VaultServerLog(const std::string& line) {
  std::fprintf(stdout, "vaultsvc: %s\n", line.c_str());
  std::fflush(stdout);
}

// A result code as the log shows it ("0x8007000D").
inline std::string VaultServerCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}
