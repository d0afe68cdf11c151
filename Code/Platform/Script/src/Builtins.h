// The language's built-in functions (string, conversion, math, date and inspection) and named constants.
// None of them reaches files, processes, the network or the object activation of the platform.
#pragma once

#include "ValueOps.h"

#include <string>
#include <vector>

class Builtins {
 public:
  using Function = VariantValue (*)(const ValueOps& ops, std::vector<VariantValue>& args);
  struct Entry {
    Function function;
    int minArgs;
    int maxArgs;
    // Inspects its arguments as they are: an object is not replaced by its default value.
    bool takesObjects = false;
  };
  // Null when the folded name is not a built-in function.
  static const Entry* Find(const std::string& name);
  // False when the folded name is not a built-in constant.
  static bool Constant(const std::string& name, VariantValue* value);
};
