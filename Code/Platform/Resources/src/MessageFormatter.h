// Expands a message text: inserts %1..%99 with optional !printf-conversion!, the escapes %0 %n %r %t %% %.
// %! "% ", and the width rule of FormatMessageW's low byte.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class MessageFormatter {
 public:
  // Highest argument index the text's inserts read (a '*' width or precision reads one more each), so a
  // va_list can be copied into an array first.
  static size_t ArgumentsNeeded(const std::u16string& text);
  // Expands text with args (args[0] is %1). False (ERROR_INVALID_PARAMETER) for an insert beyond the
  // arguments or an invalid conversion. width: FormatMessageW's low byte. ignoreInserts copies every
  // %-sequence as written and applies only the width rule.
  static bool Expand(const std::u16string& text, const std::vector<DWORD_PTR>& args, DWORD width,
                     bool ignoreInserts, std::u16string& out);
};
