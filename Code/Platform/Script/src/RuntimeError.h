// A run-time error of a script. Errors the script may trap (On Error Resume Next) carry trappable = true;
// exceeding a limit does not, so a script cannot go on past its bounds.
#pragma once

#include <Base/Errors.h>

#include <string>

struct RuntimeError {
  LONG number = 0;  // Err.Number: the language's number, or the HRESULT of a failed object call
  std::u16string description;
  std::u16string source;
  bool trappable = true;
  int line = 0;
  int column = 0;

  // The language's own errors: number and text.
  static RuntimeError Of(LONG number, std::u16string description) {
    return RuntimeError{number, std::move(description), u"VBScript runtime error"};
  }
  static RuntimeError Limit(LONG number, std::u16string description) {
    RuntimeError e = Of(number, std::move(description));
    e.trappable = false;
    return e;
  }
  // The HRESULT callers see: the language's numbers in the control facility, others as they are.
  HRESULT Hresult() const {
    return (number > 0 && number <= 0xFFFF) ? MAKE_HRESULT(1, 10, static_cast<uint32_t>(number)) : number;
  }
};
