// The shared descriptor items of a data store in the engine: items linked from the data store's container item
// {E83C1E20-5B73-11D1-0000-<data store ID>} over the storage mode's link class, each holding its value in the
// mode's attribute ("__SD_" or "__ACL"). Both operations run in a short engine transaction of their own on the
// section's database (committed on success, aborted on failure), so a stored descriptor is there for every
// section of the data store at once.
#pragma once

#include "KsSecurityStore.h"

#include <objsrv/KsomSection.h>

#include <vector>

class CKSError;

// Every shared descriptor of the section's data store into table (appended). A data store without container
// item has none.
HRESULT KsLoadSharedDescriptors(IKSInternalSection* section, bool aclMode, CKSError& error,
                                std::vector<KsDescriptorEntry>& table);
// Stores value as a new shared descriptor item (ID from the section) and returns its ID.
HRESULT KsStoreSharedDescriptor(IKSInternalSection* section, bool aclMode, const VARIANT& value, CKSError& error,
                                GUID* id);
