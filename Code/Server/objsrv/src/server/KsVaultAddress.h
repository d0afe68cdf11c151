// Addresses of data stores ("name" or "\\computer\name"), the computer's own name and the "X" + hex text of
// identifiers.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>

struct KsVaultAddress {
  bool hasComputer = false;
  std::u16string computer;
  bool hasName = false;
  std::u16string name;
};

// An empty or null address: neither part. A backslash as first or second character: the computer runs from the
// third character to the next backslash (or the end: no name), the name is the rest (none when empty).
// Otherwise the whole text is the name.
KsVaultAddress KsSplitVaultAddress(const OLECHAR* address);

// The computer's name: fully qualified when HKLM\<root>\Server "EnableFQDNS" is 1 (read once per process
// once the key opens), else the NetBIOS name. False when the system cannot tell it.
bool KsGetLocalComputerName(std::u16string& name);
// Forgets the "EnableFQDNS" reading (tests).
void KsForgetComputerNameSetting();
// A-Z to lower case, then a first a-z to upper case ("WEB-SRV" -> "Web-srv").
std::u16string KsDisplayComputerName(std::u16string name);

// "X" then hexadecimal digits into count bytes, two digits per byte taken from the end backwards (missing
// leading digits give 0 bytes, surplus leading digits are ignored). E_UNEXPECTED without the "X" or for a
// character that is not a hexadecimal digit.
HRESULT KsParseHexId(const OLECHAR* text, BYTE* bytes, size_t count);
// "X" and two upper-case hexadecimal digits per byte, in memory order.
std::u16string KsFormatHexId(const BYTE* bytes, size_t count);
