// The shape of a module's error table and the lookups every error object makes in it. Each module keeps its own
// rows, kept codes and logged codes (its own data) and fills one table at start-up; the table is read without
// locks afterwards.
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
  int32_t helpFileStringId = 0;
  int32_t sourceStringId = 0;        // also the event-log source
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

// Loads the help file, source and message texts of table's rows from resourceModule (each through a
// 512-character buffer; a null module is not asked); a text the module lacks is asked of fallback (may be null: the text stays NULL, which
// is no failure). E_OUTOFMEMORY when the text array cannot be allocated. Texts loaded before are freed first.
using KsFallbackText = const OLECHAR* (*)(int32_t stringId);
HRESULT KsLoadErrorTableTexts(KsErrorTable* table, HMODULE resourceModule, KsFallbackText fallback = nullptr);
// Frees the texts of table (at process exit); the fixed part stays.
void KsFreeErrorTableTexts(KsErrorTable* table);

// The message row of hr, or null; *index (optional) receives its position.
const KsErrorRow* KsFindMessageRow(const KsErrorTable* table, HRESULT hr, uint32_t* index);
bool KsIsKeptCode(const KsErrorTable* table, HRESULT hr);
bool KsIsLoggedCode(const KsErrorTable* table, HRESULT hr);

// The module this code is linked into (the object library, or the vault server program), never a language
// library.
HMODULE KsGetOwnModule();

// The text of string id in module as a new BSTR (through a 512-character buffer) that the caller frees; null
// when the module has no such string or the copy fails.
BSTR KsLoadStringBstr(HMODULE module, UINT id);
