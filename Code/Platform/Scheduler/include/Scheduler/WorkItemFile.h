// A work item as it is kept: the file tasks/<name>.job under the state root, in a text format of our own
// ("CorvanaWorkItem 1", then one "Key=value" line per field, "\" escaping backslashes and line ends in values).
// Files are replaced atomically (a temporary file renamed over the old one), so a reader sees the old item or
// the new one, never a part. The account's password is kept only as a data-protection blob under the machine
// key, never in clear text.
#pragma once

#include <Base/Export.h>
#include <Scheduler/SchedulerCodes.h>
#include <SchedulerCom/TaskScheduler.h>

#include <cstdint>
#include <string>
#include <vector>

CV_BEGIN_EXPORTS

struct CvWorkItem {
  std::u16string application;
  std::u16string parameters;
  std::u16string workingDirectory;
  bool accountSet = false;
  std::u16string account;
  std::vector<uint8_t> protectedPassword;  // empty: no password
  std::vector<TASK_TRIGGER> triggers;
  HRESULT status = SCHED_S_TASK_HAS_NOT_RUN;
  HRESULT lastResult = S_OK;  // why the last run could not start, S_OK when it ran
  DWORD exitCode = 0;
  SYSTEMTIME lastRun{};  // the scheduled time of the last run (wYear 0: never)
};

// A name can be a work item's: not empty, at most 200 characters, no path separator, control character or
// ':*?"<>|', and not "." or "..". A trailing ".job" is not part of the name.
bool CvIsValidWorkItemName(const std::u16string& name);
std::u16string CvWorkItemBaseName(const std::u16string& name);
// <state root>/tasks/<name>.job (the folder is made when missing); ERROR_SUCCESS or the state root's error.
DWORD CvWorkItemPath(const std::u16string& name, std::string* path);
// The names of the items in tasks/, ascending.
std::vector<std::u16string> CvWorkItemNames();

// S_OK; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when missing; SCHED_E_INVALID_TASK for a damaged file.
HRESULT CvLoadWorkItem(const std::string& path, CvWorkItem* item);
// Replaces (or makes) the file. With exclusive, fails with HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) when a file
// of that name exists. Other failures as HRESULTs of the Win32 error.
HRESULT CvSaveWorkItem(const std::string& path, const CvWorkItem& item, bool exclusive = false);

// The password as a blob under the machine key (empty password: empty blob), and back.
HRESULT CvProtectPassword(const std::u16string& password, std::vector<uint8_t>* blob);
HRESULT CvUnprotectPassword(const std::vector<uint8_t>& blob, std::u16string* password);

CV_END_EXPORTS
