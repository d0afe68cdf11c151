// The vault's own record of the web location that publishes it (its virtual directory, the location's key and
// name), kept in step when a web location is added or deleted: a new location becomes the vault's (the newest
// one wins; the record keeps its name and address when it already names that location and it still exists), and
// deleting the vault's location clears the record (deleting another location leaves the vault's link alone).
#pragma once

#include <Base/Types.h>

class VaultWebAccess {
 public:
  // The location key was published (name: its display name) or deleted (name null or empty) for the vault that
  // vaultLocation names; computer stands in for a location text without one. Nothing happens when the text or
  // the vault cannot be read.
  static void Sync(const char16_t* computer, const char16_t* key, const char16_t* vaultLocation,
                   const char16_t* name);
};
