// Byte arrays as they travel in a VARIANT (VT_ARRAY|VT_UI1, one dimension): security descriptors, ACLs and SIDs
// stored as property values.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <vector>

// The bytes of a one-dimensional VT_ARRAY|VT_UI1 value; empty for any other value, an empty array, or an array
// whose data cannot be reached.
std::vector<BYTE> KsBytesOf(const VARIANT& value);
