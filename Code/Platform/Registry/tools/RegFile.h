// The text format of registry exports: "Windows Registry Editor Version 5.00", [key] headers, one line per value
// ("name"="text", @= for the unnamed value, dword:, hex:, hex(N):), lines of hex data continued with "\" so that
// none passes 80 columns, and on import [-key] and "name"=- for deletions. Files are UTF-16LE with a BOM; import
// accepts UTF-8 too.
#pragma once

#include <Base/Types.h>

#include <string>

// A full key name ("HKLM\\Software\\X", "HKEY_CURRENT_USER", ...) split into its predefined root and the path
// below it; longName is the root's long form. False for an unknown root.
bool ParseKeyName(const std::u16string& name, HKEY* root, std::u16string* sub, std::u16string* longName);

// Appends the export text of root\sub and everything below it to *text (header not included).
LONG ExportKeyText(HKEY root, const std::u16string& longName, const std::u16string& sub, std::u16string* text);
std::u16string RegFileHeader();

// File bytes <-> text: UTF-16LE with BOM out; UTF-16LE (BOM) or UTF-8 (with or without BOM) in.
std::string EncodeRegFile(const std::u16string& text);
std::u16string DecodeRegFile(const std::string& bytes);

// Applies an export text to the registry. On failure *error says which line and why.
LONG ImportRegText(const std::u16string& text, std::string* error);
