// Enumerators over a snapshot: the elements are copied when the enumerator is made, so later changes of the
// source do not show. Each enumerator has one cursor, shared by every interface pointer to it; Clone gives a
// new enumerator over the same snapshot that starts at the source's cursor and moves on its own. Next fills at
// most the count asked (S_FALSE when fewer were left; the fetched-count pointer may be null only when one
// element is asked), Skip past the end stops at the end with S_FALSE, Reset goes back to the start.
#pragma once

#include <Base/Export.h>
#include <Com/AutomationTypes.h>
#include <Base/Errors.h>

CV_BEGIN_EXPORTS

struct IEnumVARIANT;
struct IEnumUnknown;

// Deep copies of items[0..count) (VariantCopy); Next hands out further copies the caller clears. The caller
// owns *out. E_POINTER for null out (or null items with count > 0), E_OUTOFMEMORY, or the copy's failure.
HRESULT CvCreateEnumVariant(const VARIANT* items, ULONG count, IEnumVARIANT** out);
// Holds a reference on each of items[0..count) (null elements allowed); Next hands out new references.
HRESULT CvCreateEnumUnknown(IUnknown* const* items, ULONG count, IEnumUnknown** out);

CV_END_EXPORTS
