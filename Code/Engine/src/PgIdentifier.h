// Names of the server back end's schemas, databases and roles come from the registry, that is from outside.
// Before one goes into a statement it must match a strict pattern: a letter or '_', then letters, digits or '_',
// at most 63 bytes (the server's limit, beyond which it would silently cut the name). Such a name is then quoted as
// an identifier, so its case is kept and no key word can take its place.
#pragma once

#include <Base/Errors.h>

#include <string>

// True when the name matches the pattern.
bool PgIsPlainName(const std::u16string& name);
// The quoted identifier ("name") in *out; a name off the pattern -> E_INVALIDARG with error info naming what
// (e.g. "schema") without repeating the name's text when it is too long to read.
HRESULT PgQuoteName(const std::u16string& name, const char* what, std::string* out);
