// The vault server's own records in the event log: its start, its stop and, as a service, the beginning of its
// stop. They go out under the event source named by string 1 of the language module or, without one there, of the
// program ("Corvana DAV Server"), whose message file is the program itself; a record that cannot be written is
// dropped (the log line on standard output still tells).
#pragma once

#include <Base/Types.h>

// Event IDs of the program's message table.
constexpr DWORD kVaultServerStartedEvent = 1;   // "The Corvana DAV Server (build %1) has started."
constexpr DWORD kVaultServerStoppedEvent = 2;   // "The Corvana DAV Server has stopped."
constexpr DWORD kVaultServiceStartedEvent = 3;  // "The Corvana DAV Service (build %1) has started."
constexpr DWORD kVaultServiceStoppedEvent = 4;  // "The Corvana DAV Service has stopped."
constexpr DWORD kVaultServiceStoppingEvent = 5;  // "The Corvana DAV Service is stopping."

// The build number that the start records carry.
constexpr int kVaultServerBuild = 6017;

// One record of the given type with the insertion strings; languageModule (null: none) is searched for the
// source's name before the program. FALSE when it could not be written.
BOOL VaultServerReportEvent(HMODULE languageModule, WORD stringCount, const char16_t** strings, DWORD eventId,
                            WORD type);

// The start record (3 as a service, 1 as a local server) with the build number as its one insertion string.
void VaultServerReportStart(HMODULE languageModule, bool asService);
// The stop record (4 as a service, 2 as a local server), without insertion strings.
void VaultServerReportStop(HMODULE languageModule, bool asService);
// The service's record of a stop that begins (5).
void VaultServerReportStopping(HMODULE languageModule);
