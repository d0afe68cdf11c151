// The last ten vault choices of the calling user (computer, data store, vault, vault display name), newest first,
// kept in the user's product key "Administrator" (slot 0: LastComputer, LastDatastore, LastVault,
// LastVaultDisplayName; slots 1 to 9 the same names followed by the slot's digit) and offered by the console's
// vault pickers. A slot counts only when its four values are REG_SZ of 2 to 200 bytes; others are skipped by
// readers and may be overwritten by the next choice. The pickers themselves are the console's.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

constexpr DWORD KS_REMEMBERED_VAULTS = 10;
constexpr size_t KS_REMEMBERED_PART_CHARS = 99;

// Puts the choice first (each text cut to 99 characters). An equal remembered choice (all four parts equal without
// case; a null part matches any and keeps the remembered value) moves to the front; otherwise the oldest of a full
// list drops out. Nothing is written when the choice already is first or when all four texts are empty. The first
// failure of opening the key or of a write; else the result of closing it.
HRESULT KsRememberVaultChoice(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LPCWSTR displayName);
// The counted choice at index (0 the newest) and the text a picker shows for it: computer, "\" and data store, or
// the data store alone when the computer is empty. Null outputs are skipped; S_FALSE past the last choice.
HRESULT KsGetRememberedVault(DWORD index, BSTR* computer, BSTR* dataStore, BSTR* vault, BSTR* displayName,
                             BSTR* shown);

CV_END_EXPORTS
