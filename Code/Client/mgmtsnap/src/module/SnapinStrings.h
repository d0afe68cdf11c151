// The snap-in's own module and its texts. Strings come from the module's string table (the resource instance: no
// language library is loaded for the snap-in, so the module answers for itself).
#pragma once

#include <Ccl/DialogTemplate.h>

#include <Base/CString.h>
#include <Base/Types.h>

#include <initializer_list>

// The snap-in module's handle (the library this code is in).
HMODULE SnapinModule();
// The module's full path.
CString SnapinModulePath();
// A string of the module's string table; empty when it is missing.
CString LoadSnapinString(UINT id);
// The snap-in title: string 500 with "$PRODUCTNAME" expanded.
CString SnapinTitle();
// A string of the module's table used as a FormatMessage template with text inserts (%1!ws!, %2!ws!, ...; a null
// insert is empty).
CString FormatSnapinString(UINT id, std::initializer_list<const char16_t*> inserts);
// A dialog template of the module (the control library looks in the console's resources, not the snap-in's);
// an empty template when the module has none of that id.
DialogTemplate LoadSnapinDialog(WORD id);
// A copy of text in task memory (CoTaskMemAlloc) for an out text the console frees; null when it cannot be made.
LPOLESTR TaskMemoryText(const CString& text);
