// The script's Err object: the last trapped error.
#pragma once

#include <Base/Types.h>

#include <string>

struct ErrState {
  LONG number = 0;
  std::u16string description;
  std::u16string source;
  void Clear() { *this = ErrState(); }
};
