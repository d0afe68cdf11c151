// The name of this computer as the console shows it.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr DWORD CC_COMPUTER_UPPER = 0x4;           // upper case (wins over lower case)
constexpr DWORD CC_COMPUTER_LOWER = 0x8;           // lower case
constexpr DWORD CC_COMPUTER_DNS = 0x20000000;      // the fully qualified DNS name, else the NetBIOS name

// The NetBIOS name, or with CC_COMPUTER_DNS the fully qualified DNS name (the NetBIOS name when that cannot
// be read); empty when neither can.
CString CcGetComputerName(DWORD flags);

CV_END_EXPORTS
