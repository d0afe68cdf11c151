// Byte counts as text.
#pragma once

#include <Ccl/Text.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// The short size with its unit ("512 bytes", "1.50 KB", "120 MB": three significant digits, truncated, with
// the locale's decimal separator). A count of 0 with a zero text gives that text. Above 1024 bytes and with an
// exact-count format, " (", the format filled with the count grouped by the locale's thousands separator,
// and ")" follow.
CString CcFormatByteSize(LONGLONG bytes, LCID locale, CcTextOrId zeroText, CcTextOrId exactFormat);
// The same in the library's current language, without the optional texts.
CString CcFormatByteSize(LONGLONG bytes);

CV_END_EXPORTS
