// The open event-source handles of the process: opaque values mapped to their source names. Safe from any
// thread.
#pragma once

#include <Base/Types.h>

#include <string>

class EventSourceTable {
 public:
  // A new handle (never null or INVALID_HANDLE_VALUE) for source.
  static HANDLE Add(std::u16string source);
  // The source of an open handle; false for any other value.
  static bool Find(HANDLE handle, std::u16string* source);
  // Closes the handle; false when it was not open.
  static bool Remove(HANDLE handle);
};
