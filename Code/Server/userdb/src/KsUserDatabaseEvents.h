// The events the user database's set-up writes to the server's event source (type error): the settings cannot
// be read or are invalid (one insert, the HRESULT), and the provider refused its configuration (the connection
// text or server address, and the HRESULT).
#pragma once

#include <Base/Types.h>

#include <string>

constexpr DWORD KS_EVENT_USERDB_SETTINGS = 0xC0000101;
constexpr DWORD KS_EVENT_USERDB_REFUSED = 0xC0000102;
// The vault server's event source (its service name).
inline constexpr char16_t kUserDbEventSource[] = u"DAV_Service";

void KsReportUserDatabaseSettingsFailure(HRESULT hr);
void KsReportUserDatabaseRefused(const std::u16string& connection, HRESULT hr);
// The connection text as the event shows it: a password in it ("password=" or "pwd=" words of a key=value text,
// the password of a "scheme://user:password@host" address) is replaced by "***", so that no secret reaches the
// event log.
std::u16string KsConnectionTextForLog(const std::u16string& connection);
