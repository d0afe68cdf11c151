// The module error table: the HRESULT message rows, the codes that an appended message keeps and the codes
// that are written to the event log, with the texts loaded from the resource module. One table per process
// (KsGetModuleErrorTable), written at process attach and read afterwards without locks.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct KsErrorRow {
  HRESULT hr;
  int32_t stringId;
  uint32_t helpContext;  // always 0
};

struct KsErrorTable {
  HMODULE resourceModule = nullptr;  // not owned
  int32_t helpFileStringId = 0;      // 18, "ksom.hlp"
  int32_t sourceStringId = 0;        // 1, "IC Corvana Object Manager" (also the event-log source)
  uint32_t messageRowCount = 0;
  const KsErrorRow* messageRows = nullptr;  // first row E_FAIL: the fallback for interface codes
  uint32_t keptCodeCount = 0;
  const int32_t* keptCodes = nullptr;
  uint32_t loggedCodeCount = 0;
  const int32_t* loggedCodes = nullptr;
  BSTR helpFile = nullptr;         // owned by the table, shared with error objects
  BSTR source = nullptr;           // owned by the table, shared with error objects
  BSTR* messageTexts = nullptr;    // one per row, NULL where a text could not be loaded; owned by the table
};

// Fills the fixed part of table (rows, kept and logged codes, string ids) and loads its texts from
// resourceModule (each through a 512-character buffer). A text that cannot be loaded stays NULL, which is no
// failure. E_OUTOFMEMORY when the text array cannot be allocated (the fixed part is filled all the same).
// Texts loaded before are freed first.
HRESULT KsInitErrorTable(KsErrorTable* table, HMODULE resourceModule);
// Frees the texts of table (at process exit); the fixed part stays.
void KsFreeErrorTableTexts(KsErrorTable* table);

// The process-wide table (filled at process attach by the library's start-up).
KsErrorTable* KsGetModuleErrorTable();

// The message row of hr, or null; *index (optional) receives its position.
const KsErrorRow* KsFindMessageRow(const KsErrorTable* table, HRESULT hr, uint32_t* index);
bool KsIsKeptCode(const KsErrorTable* table, HRESULT hr);
bool KsIsLoggedCode(const KsErrorTable* table, HRESULT hr);

// The library's own module (libobjsrv), never the language library.
HMODULE KsGetOwnModule();

// The text of string id in module as a new BSTR (through a 512-character buffer) that the caller frees; null
// when the module has no such string or the copy fails.
BSTR KsLoadStringBstr(HMODULE module, UINT id);
