#include "MountFolder.h"

#include "MountPointTable.h"

#include <unistd.h>

MountFolder::~MountFolder() {
  if (!deleteOnClose_) return;
  // A folder that is not empty stays, as the platform keeps it.
  if (rmdir(path_.c_str()) == 0) cvdir::ForgetMountPoint(path_);
}
