// The list of behaviours a data store registers (HKLM\<product root>\Installed DataStores\<name>\RegisterBehaviors):
// the object layer writes it when it registers a data store, and the vault server gives it back to its own data
// store when an older server of this product left that data store without it. One writer, so both lists are alike.
#pragma once

#include <Registry/Registry.h>

#include <string>

// Whether the data store's key holds a behaviour list (an empty one counts).
bool KsDataStoreHasBehaviorList(const std::u16string& name);
// Creates the list (or opens it) and writes "KSEDMRegister" = "" and "Frontcue.Register" = "KSEDMRegister" (the
// second depends on the first), then copies every value (name, type and data) of HKLM\<product root>\OML\
// DefaultRegisterBehaviors into it, replacing same-named ones; a missing default key is no error. ERROR_SUCCESS, or
// the Win32 error of the first key or value that could not be written (what was written stays).
LSTATUS KsWriteDataStoreBehaviorList(const std::u16string& name);
// The list's registry path below HKLM.
std::u16string KsDataStoreBehaviorListPath(const std::u16string& name);
