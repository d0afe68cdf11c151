// A compilation error: thrown by the lexer and the parser, reported by the control with its place.
#pragma once

#include <Base/Types.h>

#include <string>

struct SyntaxError {
  LONG number;  // the language's compilation error number (1002 "Syntax error", ...)
  std::u16string description;
  int line;
  int column;
};
