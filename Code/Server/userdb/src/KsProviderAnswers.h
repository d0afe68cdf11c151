// How the direct provider's objects hand values out: each output is checked and cleared first, and texts and
// lists are new copies the caller owns.
#pragma once

#include <Com/AutomationTypes.h>

#include <optional>
#include <string>
#include <vector>

HRESULT KsAnswerText(const std::u16string& text, BSTR* out);
HRESULT KsAnswerFlag(bool value, VARIANT_BOOL* out);
// VT_ARRAY|VT_BSTR, one dimension from 0 (an empty array for no texts).
HRESULT KsAnswerTexts(const std::vector<std::u16string>& texts, VARIANT* out);
// The text of a VT_BSTR key (also by reference); E_INVALIDARG for another type.
HRESULT KsKeyText(const VARIANT& key, std::u16string* text);

struct KsNumberedName {
  LONG number;
  std::u16string name;
};
// VT_ARRAY|VT_VARIANT of two dimensions, element (0, j) the number (VT_I4) and (1, j) the name (VT_BSTR) of
// entry j; VT_EMPTY for no entries.
HRESULT KsAnswerNameTable(const std::vector<KsNumberedName>& entries, VARIANT* out);
// The index a VT_I4 / VT_I2 key gives (false for another type).
bool KsKeyIndex(const VARIANT& key, LONG* index);

// VT_ARRAY|VT_BSTR of two dimensions, one row per text (element (i, 0) text i); VT_EMPTY for no texts.
HRESULT KsAnswerRows(const std::vector<std::u16string>& texts, VARIANT* out);
// A user id as VT_I4, VT_NULL for none.
HRESULT KsAnswerUserId(const std::optional<LONG>& id, VARIANT* out);
// The user id a value gives: VT_NULL or VT_EMPTY none, else a number; E_INVALIDARG for anything else.
HRESULT KsReadUserId(const VARIANT& value, std::optional<LONG>* id);
