// KsSectionReadKey: everything a section's kept reads of committed rows depend on, in one value. A kept read is
// used only under the very key it was made under; any difference drops it (CKSSectionReadCache compares).
#pragma once

#include "CKSSecurity.h"

#include <Base/Guid.h>
#include <Base/Types.h>

struct KsSectionReadKey {
  // The section's own events: its transaction begun or ended, Commit, Abort, its object cache flushed.
  unsigned long long sectionEpoch = 0;
  // The security part's: the caller's identity and privileged mode, descriptors written on watched items.
  KsSecurityGeneration security;
  // The context path: its innermost level and its depth.
  GUID context{};
  LONG levels = 0;

  bool operator==(const KsSectionReadKey&) const = default;
};
