#include "edm/KsServerSwitches.h"

#include "CKSError.h"
#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Registry/Registry.h>
#include <Sync/Mutex.h>
#include <Sync/Sync.h>

#include <objsrv/KsomDataStore.h>

#include <string>

namespace edm {

namespace {

VARIANT_BOOL UseKsfsUnder(const std::u16string& subkey) {
  HKEY key = nullptr;
  HRESULT hr = KsOpenProductKeyEx(subkey.c_str(), KEY_READ, &key);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return VARIANT_TRUE;
  if (FAILED(hr)) return VARIANT_FALSE;
  DWORD value = 1;  // a value that cannot be read means on
  KsRegQueryDwordOr(key, u"UseKSFS", 1, &value);
  RegCloseKey(key);
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}

void CloseMutex(HANDLE* mutex, bool held) {
  if (held) ReleaseMutex(*mutex);
  CloseHandle(*mutex);
  *mutex = nullptr;
}

}  // namespace

VARIANT_BOOL KsIsFileSystemServiceEnabled(const OLECHAR* dataStoreName) {
  if (!dataStoreName) return UseKsfsUnder(u"\\Server");
  if (!KsIsFileSystemServiceEnabled(nullptr)) return VARIANT_FALSE;
  return UseKsfsUnder(std::u16string(u"\\Installed DataStores\\") + dataStoreName);
}

HRESULT KsAcquireUpgradeMutex(CKSError& error, IKSDataStore* store, REFGUID versionKey, LONG expected, bool vaultSchema,
                              const OLECHAR* dataStoreName, HRESULT busy, HANDLE* mutex) {
  if (!mutex) return error.Raise(E_POINTER);
  *mutex = nullptr;
  if (!store || !dataStoreName) return error.Raise(E_INVALIDARG);
  const std::u16string name =
      CvToUpper(std::u16string(vaultSchema ? u"DAV_UPGRADE_" : u"OML_UPGRADE_") + dataStoreName);
  HANDLE held = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!held) return error.Raise(busy, 0, dataStoreName);
  const DWORD wait = WaitForSingleObject(held, 0);
  if (wait != WAIT_OBJECT_0) {
    // Held by another upgrade, or left abandoned by one that died (then this wait owns it and gives it back): no
    // upgrade starts now.
    CloseMutex(&held, wait == WAIT_ABANDONED);
    return error.Raise(busy, 0, dataStoreName);
  }
  LONG version = 0;
  HRESULT hr = store->GetDataVersion(versionKey, &version);
  if (FAILED(hr)) {
    error.TakeOver(hr, store);
    CloseMutex(&held, true);
    return hr;
  }
  if (version == expected) {
    CloseMutex(&held, true);
    return S_FALSE;
  }
  *mutex = held;
  return S_OK;
}

void KsReleaseUpgradeMutex(HANDLE* mutex) {
  if (!mutex || !*mutex) return;
  CloseMutex(mutex, true);
}

}  // namespace edm
