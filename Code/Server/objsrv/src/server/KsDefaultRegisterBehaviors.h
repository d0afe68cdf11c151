// The behaviours every new data store registers: the values of <root>\OML\DefaultRegisterBehaviors (name =
// behaviour, SZ data), copied into each new data store's RegisterBehaviors.
#pragma once

#include <Com/AutomationTypes.h>

class CKSError;

// VT_EMPTY when the key is missing or has no values; else a two-dimensional VT_ARRAY|VT_BSTR of n rows in
// registry order, element (i, 0) the i-th value's name and (i, 1) its data. E_OUTOFMEMORY raised on error.
HRESULT KsReadDefaultRegisterBehaviors(CKSError& error, VARIANT* behaviors);
// Replaces the defaults: VT_EMPTY removes them all; VT_ARRAY|VT_BSTR of two dimensions whose second one has
// two elements writes one SZ value per row (name and data each cut to 259 characters). Any other value is
// E_INVALIDARG, checked before anything changes. KSOM_E_CANNOT_WRITE_KEY naming the key when it cannot be
// removed, created or written.
HRESULT KsWriteDefaultRegisterBehaviors(CKSError& error, const VARIANT& behaviors);
