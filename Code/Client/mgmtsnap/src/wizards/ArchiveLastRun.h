// The folder's last archiving as the archive wizard offers it again: the destination, the format and the revisions
// chosen then, and the moment from which revisions counted as archived can be skipped.
#pragma once

#include "ToolCommand.h"

#include <Com/AutomationTypes.h>

#include <string>
#include <vector>

class ArchiveLastRun {
 public:
  // Reads the record of the command's folder (detail 1) in its vault; whether the folder was ever archived. A folder
  // that cannot be read counts as never archived: its check when the wizard moves on says why.
  static bool Offer(ToolCommand* command, const std::vector<std::u16string>& formatNames);
  // Takes a record {destination, format name, date, revision choice} into the command: only a record with a date
  // (a folder archived before) is taken; its destination and format, when named, replace the command's, and the
  // option word becomes that format and revision choice with skipping what was archived before.
  static bool Apply(const VARIANT& record, ToolCommand* command, const std::vector<std::u16string>& formatNames);
};
