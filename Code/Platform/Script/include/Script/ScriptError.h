// The script control's last error: where (line and column from 1; 0 when not tied to the source) and what.
#pragma once

#include <Base/Errors.h>

#include <string>

struct ScriptError {
  HRESULT hr = S_OK;
  LONG number = 0;  // the script's error number (Err.Number)
  LONG line = 0;
  LONG column = 0;
  std::u16string source;       // "VBScript compilation error", "VBScript runtime error" or a raiser's source
  std::u16string description;
  std::u16string text;         // the source line the error is in, when known
};
