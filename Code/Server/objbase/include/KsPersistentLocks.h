// The engine lock on a persistent object, taken while an operation of a wrapper changes several objects.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

// Locks (lock true) or unlocks persistent, a persistent object. An object already in that state counts as
// success (the engine's answer is cleared from error); other failures are taken over from the object. error may
// be null: failures are then only returned (the vault server's free functions take a null wrapper).
HRESULT KsSetPersistentObjectLock(CKSError* error, IUnknown* persistent, bool lock);
