// Debug trace: diagnostic lines of the library go to the debugger output (OutputDebugString) or to the
// trace device "\\.\MONO", filtered by a category mask. Configured under HKLM "Software\Pellam\Debug" (or its
// subkey named after the component): "Filter" (REG_DWORD) is the mask, "Device" (REG_SZ) "Window" (any case)
// sends lines to the debugger. The device exists only while $CORVANA_TRACE_FILE names a file (lines are
// appended to it); without it lines sent to the device are dropped.
//
// Process-wide state, written by KsTraceInit at process attach and by the first output; every function here
// may be called from any thread (one lock keeps the settings, the device and whole lines together).
#pragma once

#include <Base/Types.h>

extern "C" {
// Reads "Filter" and records the component name (at most 31 characters; empty or null for the library).
// Without any readable key nothing changes.
void KsTraceInit(const OLECHAR* component);
// 0 (trace) when active is nonzero and every bit of category is set in the filter; 1 otherwise.
int KsTraceEnabled(DWORD category, int active);
// Writes the prefix "%-12s(%3d): " with the file name after its last "\" (or "/") and the line number.
void KsTracePrefixA(const char* sourceFile, int line);
void KsTracePrefixW(const OLECHAR* sourceFile, int line);
// Formats a line of at most 255 characters (longer lines are cut) and writes it.
void KsTracePrintfA(const char* format, ...);
void KsTracePrintfW(const OLECHAR* format, ...);
// Writes text as it is to the output chosen by the settings.
void KsTraceWriteA(const char* text);
void KsTraceWriteW(const OLECHAR* text);
}

// Forgets the filter, the component, the output choice and the device (closing it), as at process start.
void KsTraceResetForTests();
