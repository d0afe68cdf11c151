#include "KsBackupLock.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Sync/KernelObject.h>
#include <Sync/Mutex.h>
#include <Sync/Wait.h>

#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::set<std::u16string>& Running() {  // guarded by g_mutex
  static auto* running = new std::set<std::u16string>();
  return *running;
}

HRESULT RaiseRunning(CKSError& error, const std::u16string& name) {
  const std::u16string text = u"A backup of data store '" + name +
                              u"' is running: this one was not started. Run it again once the other has finished.";
  return error.RaiseDescribed(KSOM_E_SERVERBUSY, text.c_str());
}

}  // namespace

KsBackupLock::~KsBackupLock() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
  std::lock_guard<std::mutex> lock(g_mutex);
  Running().erase(key_);
}

HRESULT KsBackupLock::Take(CKSError& error, const std::u16string& name) {
  const std::u16string key = CvToUpper(name);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Running().insert(key).second) return RaiseRunning(error, name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (u"KSOM_DS_BACKUP_" + key).substr(0, 512).c_str());
  if (!mutex) {
    const DWORD code = GetLastError();
    Running().erase(key);
    return error.Raise(HRESULT_FROM_WIN32(code));
  }
  const DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {  // another process backs the data store up
    CloseHandle(mutex);
    Running().erase(key);
    return RaiseRunning(error, name);
  }
  mutex_ = mutex;
  key_ = key;
  return S_OK;
}
