// The process-wide cache of string-table texts of the library's own module (never the language library): the
// property-set and property names that the wrappers look up by id on every property access.
//
// Threads: safe from any thread (one critical section, spin count 4000).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

// The text of string id as a BSTR owned by the cache (callers never free it; the same pointer on every call),
// or null when the module has no such string or the cache cannot grow.
BSTR KsLoadStringCached(UINT id);

// Entries and room of the cache (tests).
UINT KsStringCacheCount();
UINT KsStringCacheCapacity();
// Frees every cached text and the arrays. Only when no caller still holds a cached text (tests).
void KsClearStringCache();
