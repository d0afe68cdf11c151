#include "KsBackupState.h"

#include "CDSStateList.h"
#include "KsDataStoreRegistry.h"
#include "KsModuleServices.h"
#include "KsPreciseTime.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"
#include "../res/objsrv_ids.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <EventLog/EventLog.h>
#include <Registry/Registry.h>

namespace {

constexpr char16_t kLastSuccess[] = u"LastSuccessfulPrepareForBackup";
constexpr char16_t kLastFailure[] = u"LastFailedPrepareForBackup";
constexpr char16_t kAlertNoBackup[] = u"AlertNoBackup";
constexpr DWORD kDefaultAlertDays = 5;
constexpr DWORD kBackupEvent = 259;

// An 8-byte REG_BINARY date; 0 when missing or of another type or size.
DATE ReadDate(HKEY key, const char16_t* value) {
  DATE date = 0;
  DWORD type = 0, size = sizeof date;
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&date), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size != sizeof date) {
    return 0;
  }
  return date;
}

DWORD ReadAlertDays(HKEY key) {
  DWORD days = 0, type = 0, size = sizeof days;
  if (RegQueryValueExW(key, kAlertNoBackup, nullptr, &type, reinterpret_cast<BYTE*>(&days), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof days) {
    return days;
  }
  days = kDefaultAlertDays;
  RegSetValueExW(key, kAlertNoBackup, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&days), sizeof days);
  return days;
}

void ApplyFlags(const std::u16string& name, LONG flags) {
  CDSStateList& list = CDSStateList::Process();
  for (LONG flag : {kKsNoRecentBackupFlag, kKsBackupFailedFlag}) {
    if (flags & flag) {
      list.Set(name, flag);
    } else {
      list.Clear(name, flag);
    }
  }
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

LONG KsBackupAlertFlags(DATE lastSuccess, DATE lastFailure, DWORD alertDays, DATE now) {
  LONG flags = 0;
  if (alertDays != 0 && lastSuccess != 0 && now > lastSuccess + alertDays) flags |= kKsNoRecentBackupFlag;
  if (lastFailure != 0 && lastFailure >= lastSuccess) flags |= kKsBackupFailedFlag;
  return flags;
}

void KsRefreshBackupAlerts(const std::u16string& name) {
  KsRegistryKey key;
  if (!key.Open(KsDataStoreKeyPath(name), KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE)) return;
  const DWORD days = ReadAlertDays(key.Get());
  ApplyFlags(name, KsBackupAlertFlags(ReadDate(key.Get(), kLastSuccess), ReadDate(key.Get(), kLastFailure), days,
                                      KsGetPreciseSystemDate()));
}

HRESULT KsReportPrepareForBackup(CKSError& error, const std::u16string& name, bool starting, HRESULT result) {
  const UINT id = starting ? IDS_EVT_PREPAREBACKUP_STARTED
                           : SUCCEEDED(result) ? IDS_EVT_PREPAREBACKUP_COMPLETED : IDS_EVT_PREPAREBACKUP_FAILED;
  BStr format;
  HRESULT hr = error.LoadStringBstr(id, &format);
  BStr text;
  if (SUCCEEDED(hr)) {
    const OLECHAR* description = error.Description();
    hr = error.FormatString(format.Get(), &text, name.c_str(), description ? description : u"");
  }
  if (SUCCEEDED(hr)) {
    std::u16string line(text.View().substr(0, 511));
    const OLECHAR* strings[] = {line.c_str()};
    KsReportEvent(1, strings, kBackupEvent,
                  id == IDS_EVT_PREPAREBACKUP_FAILED ? EVENTLOG_ERROR_TYPE : EVENTLOG_SUCCESS);
  }
  if (starting) return hr;
  KsWriteDateValue(KsDataStoreKeyPath(name), SUCCEEDED(result) ? kLastSuccess : kLastFailure,
                   KsGetPreciseSystemDate());
  if (SUCCEEDED(result)) {
    CDSStateList::Process().Clear(name, kKsNoRecentBackupFlag | kKsBackupFailedFlag);
  } else {
    CDSStateList::Process().Set(name, kKsBackupFailedFlag);
  }
  return hr;
}

std::u16string KsEngineBackupLocation(const std::u16string& backupFolder, const std::u16string& dataPath,
                                      const std::u16string& localDataPath) {
  if (dataPath.empty() || localDataPath.empty() || _wcsicmp(dataPath.c_str(), localDataPath.c_str()) == 0) {
    return backupFolder;
  }
  std::u16string local = localDataPath;
  while (!local.empty() && IsSeparator(local.back())) local.pop_back();
  if (backupFolder.size() <= local.size() || !IsSeparator(backupFolder[local.size()]) ||
      _wcsnicmp(backupFolder.c_str(), local.c_str(), local.size()) != 0) {
    return backupFolder;
  }
  std::u16string engine = dataPath;
  while (!engine.empty() && IsSeparator(engine.back())) engine.pop_back();
  return engine + backupFolder.substr(local.size());
}
