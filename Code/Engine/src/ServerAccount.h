// The engine-wide account under which the server back ends log on to a database server, kept in the container key
// of the data stores (HKLM\<product root>\Installed DataStores): "<prefix><server>_AccountName" (REG_SZ) and
// "<prefix><server>_Password" (REG_BINARY), prefix "MSSQL_" for the SQL kind and "ORA_" for the Oracle kind,
// <server> the server's name as the caller gives it.
//
// A password is written in the protected form (ServerPasswordProtection.h): under the machine's data protection, so
// that reading the hive, which every local account may, does not give it away. A value in the form older versions
// wrote (LegacyPasswordCipher.h) is still read, with the key of the setting "<prefix>LegacyPasswordKey" (REG_SZ, in
// the same container key; the key's text as single bytes), and rewritten in the protected form as soon as it has
// been read (see ServerAccountRead). The setting is needed only where such values were left by an older version.
//
// Passwords pass through here and into libpq only: never into a log, an event or an error text.
#pragma once

#include <Base/Errors.h>

#include <cstdint>
#include <string>
#include <vector>

enum class ServerKind { Sql, Oracle };

struct ServerAccount {
  std::u16string name;
  std::u16string password;
  bool windowsAuthentication = false;  // SQL kind: "<prefix><server>_WindowsAuthenticationMode" nonzero
};

// Reads the account of the server from the container key (path relative to HKLM). A missing name gives the kind's
// default ("sa" / "CORVANA"), a missing or empty password value the empty password. A value name longer than 255
// characters, or a password value that is not binary, is damaged, cannot be unprotected by this process, or is in
// the old form without a usable "<prefix>LegacyPasswordKey" -> KSCI_E_CANNOT_READ_REGISTRY with error info that
// names the value and never shows the password.
//
// An old-form value is rewritten in the protected form right here, when this process may write the container key
// and make the protected form (the vault server's process, which reads the account before every log on), so that
// the old form does not outlive its first use; the value is rewritten only while it still holds the bytes that
// were read, so a password stored meanwhile is not overwritten. A reader that may not write leaves it to the next
// read by one that may, or to the next change of the password, which always writes the protected form.
//
// ServerAccountPart::WithoutPassword reads the name and the authentication mode only, for a caller that is given the
// password (a change of it): the stored password, whatever its form or state, neither stops nor concerns it.
enum class ServerAccountPart { All, WithoutPassword };
HRESULT ServerAccountRead(const std::u16string& containerKey, ServerKind kind, const std::u16string& server,
                          ServerAccount* out, ServerAccountPart part = ServerAccountPart::All);
