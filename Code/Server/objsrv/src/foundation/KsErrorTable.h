// The object layer's module error table: its HRESULT message rows, the codes that an appended message keeps and the
// codes that are written to the event log (this module's own data), over the table shape and lookups shared with
// the vault server (KsErrorTableCore.h). One table per process (KsGetModuleErrorTable), written at process attach
// and read afterwards without locks.
#pragma once

#include "KsErrorTableCore.h"

// Fills the fixed part of table (rows, kept and logged codes, string ids: help file 18 "ksom.hlp", source 1 "IC
// Corvana Object Manager") and loads its texts from resourceModule (each through a 512-character buffer). A text
// that cannot be loaded stays NULL, which is no failure. E_OUTOFMEMORY when the text array cannot be allocated (the
// fixed part is filled all the same). Texts loaded before are freed first.
HRESULT KsInitErrorTable(KsErrorTable* table, HMODULE resourceModule);

// The process-wide table (filled at process attach by the library's start-up).
KsErrorTable* KsGetModuleErrorTable();
