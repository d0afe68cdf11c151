// One procedure of the loaded code as the control's Procedures collection shows it.
#pragma once

#include <Base/Types.h>

#include <string>

struct ScriptProcedure {
  std::u16string name;
  LONG numArgs = 0;
  bool hasReturnValue = false;
};
