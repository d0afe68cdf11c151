// One command on a vault server, a vault or a web location with its arguments. A text argument may be absent
// (null), which is not the same as empty: several commands require one.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <optional>

using OptionalText = std::optional<CString>;

struct ToolCommand {
  LONG id = 0;
  OptionalText computer;
  OptionalText vault;    // the data store; the location key for web-location commands
  OptionalText detail1;  // backup location, section, folder or vault location text
  OptionalText detail2;  // the vault's display name, a user name or a location's name
  OptionalText detail3;  // recovery-log file, destination folder or area
  OptionalText detail4;  // option text or work package
  DATE moment = 0;       // UTC
  LONG options = 0;

  // The argument as the tools library takes it: null when absent.
  static const char16_t* Arg(const OptionalText& text) { return text ? text->GetString() : nullptr; }
};
