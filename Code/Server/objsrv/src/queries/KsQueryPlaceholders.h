// KsQueryPlaceholders: the placeholders a condition value of an object query may hold, replaced before the value
// is handed to the engine as a bound value (never as text of an expression).
//
// Only VT_BSTR values are looked at, and only at their first '%':
//   "%CURRENTUSER%"         the section's user name in its place (every later occurrence that directly follows
//                           in the same way too); the value stays text.
//   "%CURRENTDATETIME%"     the whole value becomes VT_DATE with the section's moment date.
//   "%CURRENTREALDATETIME%" the whole value becomes VT_DATE with the current precise UTC time.
//   "%CURRENTDATE%[ +|- n]" (blanks and tabs allowed before, between and after) the whole value becomes VT_DATE:
//                           the start of today's UTC calendar day shifted by n days, taken as local time and
//                           given in UTC. Text before it keeps the value as text.
// Names compare without regard to case. A user name is never searched again for placeholders, so no text can
// make the replacement run for ever.
#pragma once

#include <Com/VariantValue.h>

#include <vector>

class CKSError;
struct IKSSection;

// Replaces the placeholders in values, in place. section (may be null while no value needs it: E_UNEXPECTED
// then) gives the user name and the moment date; its failures are taken over. E_INVALIDARG for a day offset
// out of range; E_OUTOFMEMORY. Errors are raised on error.
HRESULT KsReplaceQueryPlaceholders(CKSError& error, IKSSection* section, std::vector<VariantValue>& values);
