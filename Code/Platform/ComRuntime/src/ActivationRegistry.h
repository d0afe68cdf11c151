// Small text-oriented registry helpers shared by the runtime's files (activation, ProgIDs, type libraries,
// registrar). Paths are relative to `root`; failures are reported as false / empty results.
#pragma once

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <string>
#include <vector>

// The string value `name` (null = default) of root\path: REG_SZ, or REG_EXPAND_SZ expanded. False when the key
// or value is missing or of another type.
bool CvRegReadText(HKEY root, const std::u16string& path, const char16_t* name, std::u16string* text);
// Creates root\path when missing and sets its value `name` (null = default) to text as REG_SZ.
bool CvRegWriteText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& text);
bool CvRegKeyExists(HKEY root, const std::u16string& path);
// The names of root\path's subkeys (registry order); empty when the key is missing.
std::vector<std::u16string> CvRegSubkeys(HKEY root, const std::u16string& path);
// True when root\path exists and has at least one subkey.
bool CvRegHasSubkeys(HKEY root, const std::u16string& path);
