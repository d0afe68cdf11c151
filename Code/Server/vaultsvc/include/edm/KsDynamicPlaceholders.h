// The dynamic placeholders a filter or default value of the model may hold, replaced by their values of the moment
// (KsTextRules.h names and finds them):
//   "%CURRENTUSER%"          the section's user name, in its place (every occurrence; the rest of the text stays);
//   "%CURRENTDATETIME%"      the value becomes the section's moment (VT_DATE);
//   "%CURRENTREALDATETIME%"  the value becomes the current UTC time of this computer (VT_DATE);
//   "%CURRENTDATE%"          the value becomes the start of today's local day in UTC (VT_DATE), shifted by a day
//                            count that may follow: blanks or tabs, '+' or '-', blanks or tabs, decimal digits.
// The placeholder at the earliest '%' where one begins decides. An inserted user name is never searched again.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

class CKSError;

namespace edm {

// Replaces the placeholders of a VT_BSTR value in place; other values and texts without placeholder stay as they
// are. section (the model's section) gives the user name and the moment: E_UNEXPECTED raised when it is null and a
// placeholder needs it; its failures are taken over. E_INVALIDARG raised for a day count out of range, E_POINTER
// for a null value. On failure the value is unchanged. error may be null (failures only returned).
HRESULT KsExpandDynamicPlaceholders(CKSError* error, IUnknown* section, VARIANT* value);

}  // namespace edm
