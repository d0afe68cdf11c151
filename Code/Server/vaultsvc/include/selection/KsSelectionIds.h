// String ids of the names the selection and stored property-definition collection classes read: their
// meta-store classes and the bases of generated names (texts in KsEdmStrings.cpp).
#pragma once

#include <Base/Types.h>

namespace edm {

// Stored property-definition collections.
inline constexpr UINT kIdsStoredPropertyDefCollectionClass = 2300;            // "KSStoredPropertyDefCollection"
inline constexpr UINT kIdsStoredPropertyDefCollectionDisplayBaseName = 2301;  // "New Stored PropertyDef Collection"
inline constexpr UINT kIdsStoredPropertyDefCollectionBaseName = 2302;         // "StoredPropertyDefCollection"
// Selections.
inline constexpr UINT kIdsSelectionDisplayBaseName = 2600;  // "New Collection"
inline constexpr UINT kIdsSelectionClass = 2601;            // "KSSelection"
inline constexpr UINT kIdsSelectionBaseName = 2602;         // "Selection"
// The wrappers keep no properties of their own: the shared wrapper number.
inline constexpr UINT kIdsPlainWrapper = 996;

}  // namespace edm
