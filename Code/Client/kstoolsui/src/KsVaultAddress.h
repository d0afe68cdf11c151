// The address of a vault that the vault address dialog edits: computer (empty: this computer), data store, vault
// (empty: the data store's first), and optionally one object of the vault (its ID text and its path there) and a
// moment (a date, or the latest state). A plain value: what is put in comes back unchanged unless the dialog's
// administrator changed it.
#pragma once

#include <Base/Types.h>

#include <string>

struct KsVaultAddress {
  std::u16string computer;
  std::u16string dataStore;
  std::u16string vault;
  bool objectChosen = false;
  std::u16string objectId;    // the braced ID text when an object is chosen
  std::u16string objectPath;  // "\" and the display names down to it; empty when it could not be found
  bool latest = true;         // no date: the latest state
  DATE date = 0;

  // The address as the pickers show it: computer, "\" and data store (the data store alone without a computer),
  // then "\" and the vault when one is named that is not the data store's own name.
  std::u16string Text() const;
};
