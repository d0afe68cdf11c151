// The text format of registry exports: "Windows Registry Editor Version 5.00", [key] headers, one line per value
// ("name"="text", @= for the unnamed value, dword:, hex:, hex(N):), lines of hex data continued with "\" so that
// none passes 80 columns, and on import [-key] and "name"=- for deletions. Files are UTF-16LE with a BOM; import
// accepts UTF-8 too.
//
// Every value reads back exactly: quoted text escapes "\" and '"' with "\", and a line break in a value name as
// \n or \r; a REG_SZ the quoted form cannot carry (a line break, a NUL inside, no terminator, an odd size) is
// written as hex(1):, like every other type but REG_SZ, REG_DWORD and REG_BINARY. A key whose name holds a line
// break cannot be written (a header has no escapes): export refuses it.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

// A full key name ("HKLM\\Software\\X", "HKEY_CURRENT_USER", ...) split into its predefined root and the path
// below it; longName is the root's long form. False for an unknown root.
bool ParseKeyName(const std::u16string& name, HKEY* root, std::u16string* sub, std::u16string* longName);

// text in quotes, escaped as above.
std::u16string QuoteRegText(std::u16string_view text);
// The quoted text starting at line[*i] (the opening quote), unescaped; *i ends past the closing quote. False when
// the line ends first.
bool ParseRegQuoted(std::u16string_view line, size_t* i, std::u16string* out);

// Appends the export text of root\sub and everything below it to *text (header not included). On failure *error
// may say why beyond the code.
LONG ExportKeyText(HKEY root, const std::u16string& longName, const std::u16string& sub, std::u16string* text,
                   std::string* error);
std::u16string RegFileHeader();

// File bytes <-> text: UTF-16LE with BOM out; UTF-16LE (BOM) or UTF-8 (with or without BOM) in. Decoding refuses,
// with *error naming the line, a UTF-16 file cut inside a character, bytes that are not UTF-8, and NUL.
std::string EncodeRegFile(const std::u16string& text);
bool DecodeRegFile(const std::string& bytes, std::u16string* text, std::string* error);

// Applies an export text to the registry, all of it or (on failure) none of it; *error then says which line and
// why.
LONG ImportRegText(const std::u16string& text, std::string* error);
