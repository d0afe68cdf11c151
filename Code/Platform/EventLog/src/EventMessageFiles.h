// The text of an event: looked up in the message files that a source registered, else a plain fallback.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

class EventMessageFiles {
 public:
  // The registry key under HKLM where sources of the Application log are registered.
  static const char16_t kApplicationKey[];

  // Message eventId of the first of source's message files that has it, with strings as inserts %1, %2, ...;
  // otherwise "Event <id> of <source>: " and the strings joined by "; ". Never fails (but may throw
  // std::bad_alloc).
  static std::u16string Render(const std::u16string& source, DWORD eventId,
                               const std::vector<std::u16string>& strings);

 private:
  // The paths of "EventMessageFile" (environment expanded), empty when the source has none.
  static std::vector<std::u16string> Paths(const std::u16string& source);
  // The message from one file; false when the file cannot be loaded or lacks the id.
  static bool FromFile(const std::u16string& path, DWORD eventId, const std::vector<std::u16string>& strings,
                       std::u16string* text);
};
