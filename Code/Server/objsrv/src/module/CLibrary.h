// CLibrary: the one module object of the library. Created at process attach and released at process detach;
// every factory and object of the library holds a reference on it, so the library may unload only while its
// count is at the baseline (the module's own reference). It holds the module options read from "\OML" and
// counts the module's threads.
#pragma once

#include "CKSBase.h"

class CLibrary final : public CKSBase {
 public:
  // Reads "CacheLocalAttributes" and "UserGroupCacheTimeout" under HKLM\<root>\OML and sets the process
  // locale to the user's default.
  CLibrary();

  LONG BaselineCount() const { return 1; }
  bool CanUnload() const { return RefCount() <= BaselineCount(); }
  void ThreadAttached() { ++threads_; }
  void ThreadDetached() { --threads_; }
  LONG ThreadCount() const { return threads_.load(); }
  void SetModuleHandle(HMODULE module) { module_ = module; }
  HMODULE ModuleHandle() const { return module_; }
  bool CacheLocalAttributes() const { return cacheLocalAttributes_; }
  DWORD UserGroupCacheTimeout() const { return userGroupCacheTimeout_; }

  // The data server of a data store, created in process from the CLSID text in HKLM\<root>\Installed
  // DataStores\<name>\DataServer (default value). *name null: the "DefaultDataStore" value is read and
  // written back into *name (a new BSTR the caller frees). With open, the data server is opened on the data
  // store's key path. *out gets one reference. Failures are raised on error: E_INVALIDARG,
  // KSOM_E_NODEFAULTDATASTORE, KSOM_E_DATASTORENOTREGISTERED (each with the registry message appended), the
  // creation's failure unchanged, or the open's failure taken over from the data server.
  HRESULT CreateDataServer(CKSError& error, BSTR* name, BOOL open, IUnknown** out);

 private:
  ~CLibrary() override = default;

  std::atomic<LONG> threads_{0};
  HMODULE module_ = nullptr;
  bool cacheLocalAttributes_ = false;
  DWORD userGroupCacheTimeout_ = 0;
};

// The process's module object (null before process attach and after process detach).
CLibrary* KsGetLibrary();
void KsSetLibrary(CLibrary* library);
