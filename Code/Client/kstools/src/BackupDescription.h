// Reads what a backup folder holds, for the checks made before a restore.
#pragma once

#include <string>

class BackupDescription {
 public:
  // The data store name the backup in folder (a server path) carries; empty when the folder cannot be read here.
  static std::u16string DataStoreName(const std::u16string& folder);
};
