// The time stamp before each entry of a document's workflow log. Its format is the value "LogTimeStampFormat" (a
// text) of the product's "Server" key, read once per process at the first stamp (not again, also when the read
// failed) and taken only when it has 1 to 63 characters and holds "%"; otherwise "%d-%b-%y %X" applies. The stamp
// is the local time formatted with the C library's strftime conversions into at most 63 characters.
//
// Threads: any; the format is read once under the runtime's one-time initialisation and only read afterwards.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <ctime>
#include <string>

class CKSError;

namespace edm {

inline constexpr char16_t kDefaultLogTimeStampFormat[] = u"%d-%b-%y %X";

// The format a stored value stands for: the value when it has 1 to 63 characters and holds "%", else the
// default (also for a null value).
std::u16string KsLogTimeStampFormatOf(const OLECHAR* value);
// The process's format (KsLogTimeStampFormatOf of the registry value, read once).
const std::u16string& KsGetLogTimeStampFormat();
// time formatted with format into *stamp. KSEDM_E_INVALID_TIMESTAMPFORMAT (naming the format) raised on error for
// a conversion the C library does not know; E_UNEXPECTED for a result that is empty or longer than 63 characters.
HRESULT KsFormatLogTimeStamp(CKSError& error, const std::u16string& format, const std::tm& time,
                             std::u16string* stamp);

}  // namespace edm
