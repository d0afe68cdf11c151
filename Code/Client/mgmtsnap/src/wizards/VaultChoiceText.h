// The text of a vault picker: "computer\vault", or the vault alone for this computer.
#pragma once

#include "ToolCommand.h"

#include <Base/CString.h>

class VaultChoiceText {
 public:
  // Leading backslashes are skipped; up to the first backslash or tab is the computer, then (after further
  // backslashes) up to the next backslash or tab the vault. A text without a separator is a vault of this
  // computer; an empty text clears both.
  static void Split(const CString& text, OptionalText* computer, OptionalText* vault);
  // What the picker shows for the pair: an empty part is left out with its backslash.
  static CString Join(const OptionalText& computer, const OptionalText& vault);
};
