// A Function or Sub of the loaded code. Slot 0 of its frame is the Function's result; the parameters follow,
// then the locals it declares or assigns.
#pragma once

#include "Stmt.h"

#include <string>
#include <vector>

struct Procedure {
  std::string name;  // folded
  std::u16string spelling;
  bool isFunction = false;
  std::vector<bool> byRef;  // per parameter
  std::vector<std::string> slots;
  Block body;
  int line = 0;  // of its name
  int column = 0;
  size_t ParamCount() const { return byRef.size(); }
};
