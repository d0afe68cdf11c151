// The server's own data store as an older server of this product left it: made without a behaviour list, so the
// document model was never registered in it and no client could open it as a vault (a client's open may have stamped
// it with the model's version all the same). At the start such a data store gets the list a new data store gets,
// and its default section is opened, which registers what the list names (the model's schema). The server's own
// data store is always a vault of the model, so a list that is missing is always given back.
#pragma once

#include <Base/Types.h>

#include <string>

struct IKSDataStore;

class VaultOlderDataStore {
 public:
  // S_OK when the list was given back and the model registered, S_FALSE when the data store has a list; the failure of
  // the registry or of the section's open otherwise (what was written stays, and the next start finds the list and
  // leaves it).
  static HRESULT GiveBackBehaviorList(IKSDataStore* store, const std::u16string& name);
};
