// Where the vault file-system service of a computer keeps its temporary files: the value "TemporaryLocation" of
// its parameters under the product key. Empty means the system's temporary folder. The service reads it when it
// starts; nothing here checks that the folder exists or lies on a volume the service can use.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

class TemporaryLocation {
 public:
  static constexpr int kMaxChars = 260;

  // The folder, or empty: also when the value is missing, not REG_SZ, longer than kMaxChars or unreadable.
  static CString Read(const char16_t* computer);
  // Writes folder (empty: the system's temporary folder) as REG_SZ, the key made when missing; the registry's error.
  static HRESULT Write(const char16_t* computer, const CString& folder);
};
