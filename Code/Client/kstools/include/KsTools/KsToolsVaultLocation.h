// The vault location text: the one-line name of a vault on a vault server, optionally one area of it at one
// moment, as the tools store it for published web locations, vault drives and shares and hand it between pages.
// Fields are a key letter, "-" and a value, joined by ",": M computer, D data store, S vault, P area, W moment
// ("0", "b" with the 16 hexadecimal digits of the DATE's bytes in memory order, yyyymmddhhmmsscc, or a date of the
// locale). Values are not escaped: "," followed by a key not used yet and "-" cannot be part of a value.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

// Reads text into the outputs that are given (null for an absent field; the caller frees them). When D is absent
// the vault's name is the data store and the vault is null. Without W *noMoment is 1 and *moment 0. Returns 1, or
// 0 with no output written when the text is null or empty, its first separator follows more than one character,
// it has neither D nor S, or its moment cannot be read.
int KsParseVaultLocation(LPCWSTR text, BSTR* computer, BSTR* dataStore, BSTR* vault, BSTR* area, int* noMoment,
                         DATE* moment);
// Writes M, D (the data store, else the vault), S (left out when it equals D without case), P for the non-null
// values, then W ("b" form for a non-zero moment; "0" for zero unless leaveOutEmptyMoment). 0 when both data store
// and vault are null or memory runs out; else 1 with *text the caller's.
int KsFormatVaultLocation(BSTR* text, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LPCWSTR area,
                          int leaveOutEmptyMoment, DATE moment);

CV_END_EXPORTS
