// The vault server's error table (its own data over the table shape shared with the object layer): message rows,
// kept codes and the logged code, with a language-neutral copy of every text it names.
#pragma once

#include "KsErrorTableCore.h"

constexpr int32_t kEdmSourceStringId = 1;      // "Corvana DAV Server", also the event-log source
constexpr int32_t kEdmHelpFileStringId = 101;  // "KSEDM.hlp"

// Fills table with the vault server's rows and loads its texts: from languageModule when it has them, else the
// language-neutral copy. Called once at start-up, before any class object is registered.
HRESULT KsLoadEdmErrorTable(KsErrorTable* table, HMODULE languageModule);
// The process-wide table of the vault server's objects.
KsErrorTable* KsGetEdmErrorTable();
// The language-neutral text of a string id of the vault server (messages and model names), or null.
const OLECHAR* KsEdmBuiltInText(int32_t id);
