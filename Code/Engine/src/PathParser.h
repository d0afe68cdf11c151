// PathParser: text -> PathExpression for the grammar
//   path        = alternative { ";" alternative }
//   alternative = { step "." } ( step | property )
//   step        = [ "?" ] [ "!" ] move
//   move        = "*class%" | "*" id "%" | "%" id "*" | "&" id "*" | "&" id "%"
//   id          = "X" 32 hex digits (either case)
//   property    = the rest of the alternative ("Set._NAME", "_NAME", "__NAME")
// Pure text work: no store access, no COM. Thread-safe (no shared state).
#pragma once

#include "PathExpression.h"

#include <Base/Errors.h>
#include <Engine/EngineCodes.h>

#include <string>
#include <string_view>

class PathParser {
 public:
  // S_OK and *out replaced by the parsed path; on failure one of the KSCI_E_PATH_* codes, *out left empty and
  // *message (when given) set to a text naming the offending position.
  static HRESULT Parse(std::u16string_view text, PathExpression* out, std::u16string* message);

  // True when an attribute name is a path expression rather than a plain name: it begins with '*', '%', '&',
  // '?' or '!', or it holds alternatives (';').
  static bool IsPath(std::u16string_view name);

  // "X" + 32 hex digits -> GUID (Data1; Data2:Data3; Data4[0..3]; Data4[4..7]). False on any other text.
  static bool ParseIdText(std::u16string_view text, GUID* id);
  // GUID -> "X" + 32 upper-case hex digits.
  static std::u16string FormatIdText(const GUID& id);
};
