// The engine-wide account under which the server back ends log on to a database server, kept in the container key
// of the data stores (HKLM\<product root>\Installed DataStores): "<prefix><server>_AccountName" (REG_SZ) and
// "<prefix><server>_Password" (REG_BINARY, enciphered), prefix "MSSQL_" for the SQL kind and "ORA_" for the Oracle
// kind, <server> the server's name as the caller gives it.
//
// The stored form of a password, which the object layer's parameter classes write and the engine reads:
// the UTF-16LE code units and a NUL code unit, zero-padded to a multiple of 8 bytes, enciphered block by block with
// Blowfish (ECB, 16 rounds) under the 5-byte key "ZIPRO" (SQL kind) or "VELTQ" (Oracle kind), each block's halves
// read and written as little-endian 32-bit words. It hides the password from a casual look at the registry; the key
// is fixed, so it is no protection against anyone who can read the registry and knows this form.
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

// The stored form of a password, and back. Decipher: a length that is not a multiple of 8 -> false; the password
// ends at the first NUL code unit.
std::vector<uint8_t> ServerPasswordEncipher(ServerKind kind, const std::u16string& password);
bool ServerPasswordDecipher(ServerKind kind, const std::vector<uint8_t>& stored, std::u16string* password);

// Reads the account of the server from the container key (path relative to HKLM). A missing name gives the kind's
// default ("sa" / "CORVANA"), a missing password the empty one. A value name longer than 255 characters, or a
// password value that is not binary of a multiple of 8 bytes -> KSCI_E_CANNOT_READ_REGISTRY with error info (that
// never shows the password).
HRESULT ServerAccountRead(const std::u16string& containerKey, ServerKind kind, const std::u16string& server,
                          ServerAccount* out);
