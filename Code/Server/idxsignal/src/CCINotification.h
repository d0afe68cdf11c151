// CCINotification: tells the content-indexing service which objects of a data store changed. Each notifying call
// drops the connection the object held, connects to the service (on this computer, or on a named computer,
// optionally activated under an account), names the source (data store, and the vault server's computer when the
// service is elsewhere) and hands over the IDs. The connection is kept for NotifyObjectOnConnection.
//
// The object answers ICallFactory itself: its call objects (CCINotificationCall) run a notification on a thread
// of their own, so that a committing section is not held up by the service. One object serves one call at a
// time, as the object layer uses it (one object per notification). Nothing is logged: the texts carry a password.
#pragma once

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdInterfaces.h>
#include <ftindex/FullTextIndex.h>
#include <objsrv/KsomSection.h>

class CCINotification final : public CvObjectRoot, public ICINotification, public ICallFactory {
 public:
  CCINotification();
  ~CCINotification() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

  HRESULT NotifyObject(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                       BSTR dataStoreName, GUID id) override;
  HRESULT NotifyObjectOnConnection(GUID id, LONG first, LONG second) override;
  HRESULT NotifyObjects(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                        BSTR dataStoreName, LONG count, GUID* ids) override;

  // Call objects of AsyncICINotification only, never aggregated.
  HRESULT CreateCall(REFIID riid, IUnknown* outer, REFIID riid2, IUnknown** call) override;

 private:
  HRESULT ConnectAndNotify(const OLECHAR* machine, const OLECHAR* userName, const OLECHAR* userDomain,
                           const OLECHAR* password, const OLECHAR* computerName, const OLECHAR* dataStoreName,
                           LONG count, GUID* ids);
  HRESULT Connect(const OLECHAR* machine, const OLECHAR* userName, const OLECHAR* userDomain,
                  const OLECHAR* password);

  ComPtr<IContentIndexingService> service_;
};
