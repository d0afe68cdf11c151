// The folder for recovery work of the server's own data store (recovery logs, gathered streams): the server writes
// such files only inside the folder its data store's configuration names, so a data store without one could never
// be logged. A data store the server serves gets the folder "recovery" in its own folder of the state root (private
// to the root's owner, as the data store's files are); an administrator's own setting is left as it is.
#pragma once

#include <Base/Types.h>

#include <string>

class VaultDefaultRecoveryFolder {
 public:
  // Names dataFolder/recovery (made when missing) as the recovery folder of the installed data store when it has
  // none yet. S_OK when it was given, S_FALSE when the data store kept its own; the failure otherwise.
  static HRESULT Give(const std::u16string& dataStore, const std::u16string& dataFolder);
};
