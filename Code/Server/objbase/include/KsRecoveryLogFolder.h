// The folder a data store's configuration sets aside for recovery work: the value "RecoveryLogFolder" of its key of
// the installed data stores. The vault server writes recovery logs and gathers stream files only inside it, because
// the client names those places and the server must not write anywhere else on its behalf. A data store the server
// makes (its own at its first start, one made through the server's creation calls) or registers anew from a backup
// gets the folder "recovery" in its own folder, private to the server's account as the data store's other files are,
// so that a new data store is logged without anything set by hand and a restored one never writes into the folder of
// the computer or state root its backup came from.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

inline constexpr OLECHAR kKsRecoveryLogFolderValue[] = u"RecoveryLogFolder";

// The own folder of a data store whose database lies in dataFolder and whose stream files lie below streamRoot (both
// in the platform's path form): the folder they share as their parent, or dataFolder itself when they are one folder
// or lie apart. Trailing separators are dropped.
std::u16string KsDataStoreOwnFolder(std::u16string_view dataFolder, std::u16string_view streamRoot);
// The folder for recovery work in a data store's own folder: ownFolder + "/recovery".
std::u16string KsRecoveryLogFolderIn(std::u16string_view ownFolder);
// Makes folder (mode 0700; an existing one is kept as it is). S_OK, or the system error as HRESULT.
HRESULT KsMakeRecoveryLogFolder(const std::u16string& folder);
// Makes folder and names it the folder for recovery work of the installed data store dataStore. With keepSet, a
// folder the data store has already (an administrator's own setting) stays, and the answer is S_FALSE. S_OK when
// given; the registry's or the system's error as HRESULT (nothing is named then).
HRESULT KsGiveRecoveryLogFolder(const std::u16string& dataStore, const std::u16string& folder, bool keepSet);
