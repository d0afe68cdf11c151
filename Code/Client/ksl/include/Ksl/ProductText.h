// KSL product texts: the product's display name (the machine's "ProductName" value, else the built-in name) and
// "$PRODUCTNAME" in captions and texts; the application's profile name.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

namespace KSL {

constexpr DWORD KS_NAME_NO_MAKER = 0x1000;    // without "Halvex "
constexpr DWORD KS_NAME_NO_EDITION = 0x2000;  // without " Enterprise"

CV_EXPORT CString GetProductName(DWORD flags = 0, const char16_t* suffix = nullptr);
// Every "$PRODUCTNAME" of text replaced by GetProductName(flags, suffix).
CV_EXPORT CString ExpandProductName(const char16_t* text, DWORD flags = 0, const char16_t* suffix = nullptr);
// The name the application object was started with; empty without an application object.
CV_EXPORT CString GetAppProfileName();

}  // namespace KSL
