// The fixed IDs of a section: every ID of a section carries the section number in bytes 8-9 and the data store's
// 6-byte ID in bytes 10-15 behind a fixed first half.
#pragma once

#include "CKSError.h"

#include <objsrv/KsomDataStore.h>

#include <string>

// The first half (bytes 0-7) of id followed by number and store.
GUID KsSectionScopedId(const GUID& firstHalf, const KSSectionNumber& number, const KSDataStoreId& store);
// {14DD99E0-0000-0000-nnnn-dddddddddddd}: the root context of the section.
GUID KsRootContextId(const KSSectionNumber& number, const KSDataStoreId& store);
// {14DD99E1-5203-11D1-nnnn-dddddddddddd}: the section's own engine item.
GUID KsSectionItemId(const KSSectionNumber& number, const KSDataStoreId& store);
// {E83C1E20-5B73-11D1-0000-dddddddddddd}: the session kind handed to the engine when a transaction begins.
GUID KsSessionKindId(const KSDataStoreId& store);
// "X" and the two bytes of number in memory order, two upper-case hexadecimal digits each.
std::u16string KsSectionNumberText(const KSSectionNumber& number);
// The root context ID of section (asked through IKSCooperatingSection for its ID prefix); failures of the
// section are taken over into error.
HRESULT KsGetRootContextId(CKSError& error, IUnknown* section, GUID* id);
