// The backup bookkeeping of a data store: the stamps of its last successful and failed preparation for backup
// in its registry key, the state flags derived from them, the event-log lines of a preparation, and where the
// engine writes its backup files.
#pragma once

#include "CKSError.h"

#include <Base/Types.h>

#include <string>

// State flags of a data store that this bookkeeping owns.
inline constexpr LONG kKsNoRecentBackupFlag = 4;
inline constexpr LONG kKsBackupFailedFlag = 8;

// Reads LastSuccessfulPrepareForBackup, LastFailedPrepareForBackup and AlertNoBackup (writing 5 when missing or
// not a DWORD) of the data store key and sets or clears flags 4 and 8 of name in the process's state list. When
// the key cannot be opened nothing changes.
void KsRefreshBackupAlerts(const std::u16string& name);
// The flags the three values give at now (a pure rule, also used by KsRefreshBackupAlerts).
LONG KsBackupAlertFlags(DATE lastSuccess, DATE lastFailure, DWORD alertDays, DATE now);

// Writes the event of a preparation (start, or end with result: its description is error's current one) and,
// at the end, the stamp and the flags. E_UNEXPECTED (raised on error) when the message text cannot be loaded,
// then nothing is logged.
HRESULT KsReportPrepareForBackup(CKSError& error, const std::u16string& name, bool starting, HRESULT result);

// Where the engine is to leave its files for backupFolder. The engine may see the data folder under another
// path (DataPath) than this computer does (LocalDataPath): a backup folder inside LocalDataPath is given to
// the engine as the same place below DataPath; any other folder is given as it is.
std::u16string KsEngineBackupLocation(const std::u16string& backupFolder, const std::u16string& dataPath,
                                      const std::u16string& localDataPath);
