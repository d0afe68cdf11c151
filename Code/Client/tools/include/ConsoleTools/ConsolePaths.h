// Paths that an administrator gives a maintenance program for the vault server to use (a backup location; a
// recovery log's name is the server's to place). A relative path means the caller's current folder, as on every
// command line: it is made absolute here, before it reaches the server, whose own working folder means nothing to
// the caller. On another computer the caller's folder is not there, so a relative path is refused with a text that
// says so. A rooted path ("/", "\") or one with a drive ("D:") goes on as given.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>
#include <string_view>

struct IErrorInfo;

// The path for the server into *path. E_INVALIDARG (its text in a new error object in *error, when error is
// given) for a relative path on another computer; the resolution's failure as an HRESULT.
HRESULT ConsoleServerPath(const char16_t* computer, const char16_t* given, std::u16string* path, IErrorInfo** error);
// Whether path names its own place: it begins with "/" or "\" or a drive ("D:").
bool ConsoleIsRootedPath(std::u16string_view path);
