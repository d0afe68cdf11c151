// The table of tools message codes: a code's place in it gives its string id (2000 plus the place).
#pragma once

#include <KsTools/KsToolsMessages.h>

#include <Base/Types.h>

// Formats one tools message with the inserts (inserts[0] is %1 ... inserts[7] is %8, each one pointer-sized
// argument as FormatMessageW's argument array takes them) and merges the code's icon into *style when given and
// without icon. LocalAlloc memory owned by the caller, or null when the code has no text anywhere.
LPWSTR KsToolsFormatOwnMessage(DWORD code, DWORD* style, const DWORD_PTR inserts[8]);

// The library's own module (its string table and message table).
HMODULE KsToolsModule();
