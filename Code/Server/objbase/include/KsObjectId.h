// Object identifiers in their fixed text form: "X" and 32 upper-case hexadecimal digits (33 characters, 34
// with the terminator), used in stored properties, path expressions, registry data and by clients. The digits
// are four groups of eight: Data1; Data2 (upper half) and Data3; Data4 bytes 0-3 big-endian; bytes 4-7 likewise.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>
#include <Base/Types.h>

constexpr size_t KS_OBJECT_ID_TEXT_LENGTH = 33;

// Writes the text and its terminator into text (at least 34 characters).
void KsFormatObjectIdText(REFGUID id, OLECHAR* text);
// The same; S_OK (E_POINTER for a null text).
HRESULT KsFormatObjectId(REFGUID id, OLECHAR* text);
// S_OK and *id rebuilt from the text when it has exactly 33 characters: an upper-case "X" and 32 hexadecimal
// digits of either case. E_FAIL for any other text (also null); E_POINTER for a null id. *id is untouched on
// failure.
HRESULT KsParseObjectId(const OLECHAR* text, GUID* id);
// value as 8 upper-case hexadecimal digits, no terminator.
void KsFormatHex32(OLECHAR* buffer, uint32_t value);
