// What a scheduled maintenance task runs: the console program of a command and the parameter text that carries
// the wizard's choices to it, read back by the program with the platform's command-line rules.
#pragma once

#include "ToolCommand.h"

#include <Base/Types.h>

#include <optional>
#include <string>

class MaintenanceTaskCommandLine {
 public:
  struct Program {
    LONG command;
    const char16_t* file;  // the console program's file name
    UINT jobNameId;        // the default job name: %1 the computer's display name, %2 the vault
  };
  // The row of a command that can be scheduled; null for the others.
  static const Program* Find(LONG command);

  // The parameters for command (its computer already resolved: empty only when even this computer's name is
  // unknown); dayCount 0 when clean-up is off. Nothing for a command that cannot be scheduled.
  static std::optional<std::u16string> Parameters(const ToolCommand& command, LONG dayCount);
  // One argument between quotation marks that the platform's splitting gives back unchanged: a quotation mark
  // inside is escaped, and backslashes before it or at the end are doubled.
  static std::u16string Quote(const std::u16string& argument);
  // path with " (n)" before its extension (the last "." that no blank or path separator follows; none: at the end).
  static std::u16string Numbered(const std::u16string& path, unsigned n);
};
