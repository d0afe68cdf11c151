// Credentials the calling user stored for another computer, for calls that name no identity of their own (the
// registry of another computer): HKEY_CURRENT_USER\SOFTWARE\Corvana\Computers\<NAME> "User" and "Domain"
// (REG_SZ) and "Password" (REG_BINARY: the password's UTF-16 code units protected with CryptProtectData for that
// user, so that only the user who stored it reads it back).
#pragma once

#include <string>

struct StoredCredentials {
  std::u16string user, domain, password;

  // The credentials stored for computer (with or without a leading "\\"); false when none are, or when the
  // password cannot be read back.
  static bool Read(const std::u16string& computer, StoredCredentials* out);
  // Stores credentials for computer. False when the registry or the data protection refuses.
  static bool Write(const std::u16string& computer, const StoredCredentials& credentials);
};
