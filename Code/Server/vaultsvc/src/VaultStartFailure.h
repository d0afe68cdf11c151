// Why the vault server could not start, said where an administrator looks: one line on standard error (which the
// service manager and journald keep) and one error record in the event log. A full file system is named as such,
// since a bare code would not tell that freeing space is the remedy; a client whose activation started the server
// gets ERROR_DISK_FULL then.
#pragma once

#include <Base/Types.h>

#include <string>

class VaultStartFailure {
 public:
  // hr: the failed start's code; dataFolder: the served data store's folder ("" for none), checked for free space
  // with the state root. Never fails: a record the event log cannot take (on a full disk it may not) is left to stderr.
  static void Report(HRESULT hr, const std::u16string& dataFolder);
  // The text both places show.
  static std::string Text(HRESULT hr, const std::u16string& dataFolder);

 private:
  // The first of the state root and dataFolder whose file system has no space left (or less than a data store
  // needs to open: a few blocks), or "".
  static std::string FullFileSystem(const std::u16string& dataFolder);
};
