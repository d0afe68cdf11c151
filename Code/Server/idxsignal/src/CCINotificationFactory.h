// The class object of CINotification. A client's LockServer counts in this library's own lock count, which its
// DllCanUnloadNow answers from, so a locked class object keeps the library loaded.
#pragma once

#include <Com/ClassFactory.h>

class CCINotificationFactory final : public CvClassFactory {
 public:
  CCINotificationFactory();
  // TRUE adds one to the library's lock count, FALSE removes one. S_OK.
  HRESULT LockServer(BOOL fLock) override;

  // A new class object, handed out as iid (owned by the caller).
  static HRESULT Make(REFIID iid, void** ppv);
};
