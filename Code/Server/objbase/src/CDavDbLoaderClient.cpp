#include "CDavDbLoaderClient.h"

#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/WideString.h>
#include <Modules/Modules.h>
#include <Sync/Event.h>
#include <Sync/KernelObject.h>
#include <Sync/Message.h>
#include <Sync/Wait.h>

#include <algorithm>
#include <string>

namespace {

IDavDbLoader* FindHostLoader() {
  FARPROC export_ = GetProcAddress(GetModuleHandleW(nullptr), "GetDbLoader");
  if (!export_) return nullptr;
  return reinterpret_cast<KsGetDbLoaderFunction>(reinterpret_cast<void*>(export_))();
}

}  // namespace

CDavDbLoaderClient::CDavDbLoaderClient(IDavDbLoader* loader, DWORD idleMs, DWORD totalMs)
    : loader_(loader), idleMs_(idleMs), totalMs_(totalMs) {}

HRESULT CDavDbLoaderClient::GetHandle(void** handle) { return loader_ ? loader_->GetHandle(handle) : E_FAIL; }

HRESULT CDavDbLoaderClient::LoadDataStore(const OLECHAR* dataStoreName, DWORD delayMs) {
  return loader_ ? loader_->LoadDataStore(dataStoreName, delayMs) : 1;
}

HRESULT CDavDbLoaderClient::CloseDataStore(const OLECHAR* dataStoreName, HANDLE* thread) {
  return loader_ ? loader_->CloseDataStore(dataStoreName, thread) : 1;
}

HRESULT CDavDbLoaderClient::Stop() { return loader_ ? loader_->Stop() : 1; }

void CDavDbLoaderClient::LoadDatabase(const OLECHAR* dataStoreName, DWORD delayMs) {
  if (loader_) loader_->LoadDataStore(dataStoreName, delayMs);
}

void CDavDbLoaderClient::CloseDatabaseInServer(const OLECHAR* dataStoreName) {
  if (loader_) {
    HANDLE thread = nullptr;
    if (loader_->CloseDataStore(dataStoreName, &thread) == 0) {
      // The handle stays the loader's.
      if (thread) PumpingWait(thread);
      return;
    }
  }
  CloseThroughEvents(dataStoreName);
}

void CDavDbLoaderClient::CloseThroughEvents(const OLECHAR* dataStoreName) {
  OLECHAR shutdownName[264];
  OLECHAR closedName[264];
  if (!KsMakeDatabaseEventName(u"DAVShutdown_", dataStoreName, shutdownName) ||
      !KsMakeDatabaseEventName(u"DAVDatabaseClosed_", dataStoreName, closedName)) {
    return;
  }
  HANDLE shutdown = OpenEventW(EVENT_MODIFY_STATE, FALSE, shutdownName);
  if (!shutdown) return;  // nobody holds the database
  SetEvent(shutdown);
  HANDLE closed = OpenEventW(SYNCHRONIZE, FALSE, closedName);
  if (closed) {
    PumpingWait(closed);
    CloseHandle(closed);
  }
  CloseHandle(shutdown);
}

DWORD CDavDbLoaderClient::PumpingWait(HANDLE handle) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= totalMs_) return WAIT_TIMEOUT;
    DWORD timeout = std::min(idleMs_, totalMs_ - elapsed);
    DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, timeout, QS_ALLEVENTS);
    if (result != WAIT_OBJECT_0 + 1) return result;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool KsMakeDatabaseEventName(const OLECHAR* prefix, const OLECHAR* dataStoreName, OLECHAR (&out)[264]) {
  if (!prefix || !dataStoreName) return false;
  std::u16string name = CvToUpper(std::u16string(prefix) + dataStoreName);
  if (name.size() >= 264) return false;
  for (char16_t& c : name) c = (c == u'\\') ? u'_' : c;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  return true;
}

CDavDbLoaderClient& KsGetDbLoaderClient() {
  static CDavDbLoaderClient client(FindHostLoader());
  return client;
}

void KsLoadDatabase(const OLECHAR* dataStoreName, DWORD delayMs) {
  KsGetDbLoaderClient().LoadDatabase(dataStoreName, delayMs);
}

void KsCloseDatabaseInServer(const OLECHAR* dataStoreName) {
  KsGetDbLoaderClient().CloseDatabaseInServer(dataStoreName);
}
