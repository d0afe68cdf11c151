#include "CCINotification.h"

#include "CCINotificationCall.h"
#include "IdxsignalModule.h"

#include <Base/Boundary.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/CallSecurity.h>
#include <ftindex/FtIndexIds.h>

#include <algorithm>
#include <string>

namespace {

const OLECHAR* OrEmpty(const OLECHAR* text) { return text ? text : u""; }

// A BSTR for one call to the service (which may be in another process).
class CallText {
 public:
  explicit CallText(const OLECHAR* text) : text_(SysAllocString(OrEmpty(text))) {}
  ~CallText() { SysFreeString(text_); }
  CallText(const CallText&) = delete;
  CallText& operator=(const CallText&) = delete;
  BSTR Get() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace

CCINotification::CCINotification() { idxsignal::ModuleLock(); }
CCINotification::~CCINotification() { idxsignal::ModuleUnlock(); }

const CvInterfaceEntry* CCINotification::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CCINotification, ICINotification>(),
                                           CvEntry<CCINotification, ICallFactory>(), CvEndEntry()};
  return table;
}

HRESULT CCINotification::Create(IUnknown* outer, REFIID iid, void** ppv) {
  return CvAggregatableCreator<CCINotification>::CreateInstance(outer, iid, ppv);
}

// ---- Connecting

HRESULT CCINotification::Connect(const OLECHAR* machine, const OLECHAR* userName, const OLECHAR* userDomain,
                                 const OLECHAR* password) {
  service_.Reset();
  if (!*OrEmpty(machine)) {
    return CoCreateInstance(CLSID_ContentIndexingService, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                            IID_IContentIndexingService, reinterpret_cast<void**>(&service_));
  }
  std::u16string server(machine), user(OrEmpty(userName)), domain(OrEmpty(userDomain)), secret(OrEmpty(password));
  COSERVERINFO serverInfo{};
  serverInfo.pwszName = server.data();
  COAUTHIDENTITY identity{};
  COAUTHINFO authentication{};
  if (!user.empty()) {
    identity.User = reinterpret_cast<USHORT*>(user.data());
    identity.UserLength = static_cast<ULONG>(user.size());
    identity.Domain = reinterpret_cast<USHORT*>(domain.data());
    identity.DomainLength = static_cast<ULONG>(domain.size());
    identity.Password = reinterpret_cast<USHORT*>(secret.data());
    identity.PasswordLength = static_cast<ULONG>(secret.size());
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    authentication.dwAuthnSvc = RPC_C_AUTHN_DEFAULT;
    authentication.dwAuthzSvc = RPC_C_AUTHZ_DEFAULT;
    // Object IDs and the account cross the network: encrypted, not only signed.
    authentication.dwAuthnLevel = RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
    authentication.dwImpersonationLevel = RPC_C_IMP_LEVEL_IMPERSONATE;
    authentication.pAuthIdentityData = &identity;
    serverInfo.pAuthInfo = &authentication;
  }
  MULTI_QI wanted{&IID_IContentIndexingService, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(CLSID_ContentIndexingService, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                  &serverInfo, 1, &wanted);
  std::fill(secret.begin(), secret.end(), u'\0');
  if (FAILED(hr)) return hr;
  if (FAILED(wanted.hr)) return wanted.hr;
  service_.Attach(static_cast<IContentIndexingService*>(wanted.pItf));
  return S_OK;
}

HRESULT CCINotification::ConnectAndNotify(const OLECHAR* machine, const OLECHAR* userName, const OLECHAR* userDomain,
                                          const OLECHAR* password, const OLECHAR* computerName,
                                          const OLECHAR* dataStoreName, LONG count, GUID* ids) {
  // A negative count or a missing list would be read as a huge one by the service.
  if (count < 0 || (count > 0 && !ids)) return E_INVALIDARG;
  const bool local = !*OrEmpty(machine);
  HRESULT hr = Connect(machine, userName, userDomain, password);
  if (FAILED(hr)) return hr;
  CallText store(dataStoreName), computer(local ? u"" : computerName);
  if (!store.Get() || !computer.Get()) return E_OUTOFMEMORY;
  if (FAILED(hr = service_->SetSource(store.Get(), computer.Get()))) return hr;
  return service_->NotifyObjects(static_cast<ULONG>(count), ids);
}

// ---- ICINotification

HRESULT CCINotification::NotifyObject(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                                      BSTR dataStoreName, GUID id) {
  return CvComBoundary([&] {
    GUID copy = id;
    return ConnectAndNotify(machine, userName, userDomain, password, computerName, dataStoreName, 1, &copy);
  }, E_FAIL);
}

HRESULT CCINotification::NotifyObjectOnConnection(GUID id, LONG first, LONG second) {
  return CvComBoundary([&] {
    if (!service_) return E_UNEXPECTED;
    GUID copy = id;
    return service_->NotifyObject(&copy, first, second);
  }, E_FAIL);
}

HRESULT CCINotification::NotifyObjects(BSTR machine, BSTR userName, BSTR userDomain, BSTR password, BSTR computerName,
                                       BSTR dataStoreName, LONG count, GUID* ids) {
  return CvComBoundary([&] {
    return ConnectAndNotify(machine, userName, userDomain, password, computerName, dataStoreName, count, ids);
  }, E_FAIL);
}

// ---- ICallFactory

HRESULT CCINotification::CreateCall(REFIID riid, IUnknown* outer, REFIID riid2, IUnknown** call) {
  if (!call) return E_POINTER;
  *call = nullptr;
  if (riid != IID_AsyncICINotification) return E_NOINTERFACE;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CCINotificationCall::Create(this, riid2, reinterpret_cast<void**>(call));
}
