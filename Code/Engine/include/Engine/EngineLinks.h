// The engine's system link classes and the data store root class: IDs the engine itself gives a meaning to (its
// version walk, its link filter and its data store layout). Each is named here once, and every module uses these
// names; the vault model's own IDs are in the object base's KsModelIds.h.
#pragma once

#include <Base/Guid.h>

// Hidden, as every GUID constant defined in a header: an exported inline variable is a GNU-unique symbol (see
// GUID_NULL in <Base/Guid.h>).
#pragma GCC visibility push(hidden)

// {14DD99E1-5203-11D1-0000-000000000000}: from an item to its version item in a context (the revision link).
inline constexpr GUID kKsVersionLink = {0x14DD99E1, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
// {14DD99E2-5203-11D1-0000-000000000000}: from an item to the item of one of its streams (the storage link).
inline constexpr GUID kKsStreamItemLink = {0x14DD99E2, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
// {14DD99E3-5203-11D1-0000-000000000000}: from an item to a related item: its version items and its hybrid parts.
inline constexpr GUID kKsRelatedItemLink = {0x14DD99E3, 0x5203, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};
// {E83C1E20-5B73-11D1-0000-000000000000}: class of a data store's root item, whose ID begins the same way.
inline constexpr GUID kKsDataStoreRootClass = {0xE83C1E20, 0x5B73, 0x11D1, {0, 0, 0, 0, 0, 0, 0, 0}};

#pragma GCC visibility pop
