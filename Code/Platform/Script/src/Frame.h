// The variables of one running procedure (or of the global code: no procedure, no slots). A ByRef parameter's
// slot points at the caller's variable.
#pragma once

#include "Procedure.h"

#include <Com/VariantValue.h>

#include <string>
#include <unordered_map>
#include <vector>

struct Frame {
  struct Slot {
    VariantValue value;
    VARIANT* ref = nullptr;
    VARIANT* Get() { return ref ? ref : value.Ptr(); }
  };
  const Procedure* procedure = nullptr;
  std::vector<Slot> slots;
  // Names assigned without a declaration (no Option Explicit) and not global.
  std::unordered_map<std::string, VariantValue> implicit;
  bool resumeNext = false;
  // The objects of the With blocks being run, innermost last.
  std::vector<VariantValue> withObjects;
};
