// KsPreparedVaults: the vaults (sections of a data store) this process saw fully prepared by a committed log-on
// transaction: the root object and the meta store made, and the data store's behaviours registered. Each is
// remembered under the mark of the settled behaviour list it was prepared with (KsBehaviorRegistration::
// SettledMark), so that a write to that list (a behaviour added, a data store made again under its name) or a
// missing behaviour class installed ends it, and the next log-on prepares the vault again.
//
// Threads: process-wide, under a lock of its own.
#pragma once

#include <Base/Guid.h>

#include <cstdint>

class KsPreparedVaults {
 public:
  // Whether the vault with root object sectionId was prepared under mark (0 never is).
  static bool IsPrepared(uint64_t mark, REFGUID sectionId);
  // Remembers the vault as prepared under mark, in place of what was remembered of it before; 0 remembers nothing.
  static void RememberPrepared(uint64_t mark, REFGUID sectionId);
};
