// What one AddCode yields: its procedures and the statements outside them.
#pragma once

#include "Procedure.h"

#include <memory>
#include <vector>

struct ParsedCode {
  std::vector<std::unique_ptr<Procedure>> procedures;
  Block global;
  bool optionExplicit = false;
};
