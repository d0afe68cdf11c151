// The end of a section's transaction as outside parties learn of it: the content indexer is told which objects
// changed (only after a successful commit), and the audit trail and the e-mail notifications manager whether the
// transaction was committed or abandoned. None of these can change the outcome: their failures are kept in the
// section's error object (and logged when listed) and otherwise ignored.
#include "CKSSection.h"
#include "KsFullTextSettings.h"
// Commits reaching the live table views of the other sections
#include "KsCommitBroadcast.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Com/StdInterfaces.h>
#include <ComRuntime/Activation.h>

namespace {

// Stores a new outside party (null allowed) before the old one goes.
void Replace(ComPtr<IUnknown>& held, IUnknown* party) {
  ComPtr<IUnknown> old = std::move(held);
  held = party;
}

}  // namespace

// ---- Switches and parties

HRESULT CKSSection::put_DetectChangedDocuments(VARIANT_BOOL detect) {
  detectChangedDocuments_ = detect != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::get_DetectChangedDocuments(VARIANT_BOOL* detect) {
  if (!detect) return Error().Raise(E_POINTER);
  *detect = detectChangedDocuments_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::put_NotifyContentIndexing(VARIANT_BOOL notify) {
  notifyIndexing_ = notify != VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::get_NotifyContentIndexing(VARIANT_BOOL* notify) {
  if (!notify) return Error().Raise(E_POINTER);
  *notify = notifyIndexing_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::put_AuditTrail(IUnknown* auditTrail) {
  Replace(auditTrail_, auditTrail);
  return S_OK;
}

HRESULT CKSSection::put_NotificationsManager(IUnknown* manager) {
  Replace(notificationsManager_, manager);
  return S_OK;
}

HRESULT CKSSection::put_SubscriptionsManager(IUnknown* manager) {
  Replace(subscriptionsManager_, manager);
  return S_OK;
}

HRESULT CKSSection::get_AuditTrail(IUnknown** auditTrail) {
  if (!auditTrail) return Error().Raise(E_POINTER);
  *auditTrail = nullptr;
  if (!auditTrail_) return Error().Raise(KSOM_E_AUDIT_NOT_INITIALIZED);
  *auditTrail = ComPtr<IUnknown>(auditTrail_).Detach();
  return S_OK;
}

HRESULT CKSSection::get_NotificationsManager(IUnknown** manager) {
  if (!manager) return Error().Raise(E_POINTER);
  *manager = nullptr;
  if (!notificationsManager_) return Error().Raise(KSOM_E_EM_NOTIFICATIONS_MAN_NOT_INITIALIZED);
  *manager = ComPtr<IUnknown>(notificationsManager_).Detach();
  return S_OK;
}

HRESULT CKSSection::get_SubscriptionsManager(IUnknown** manager) {
  if (!manager) return Error().Raise(E_POINTER);
  *manager = nullptr;
  if (!subscriptionsManager_) return Error().Raise(KSOM_E_EM_SUBSCRIPTIONS_MAN_NOT_INITIALIZED);
  *manager = ComPtr<IUnknown>(subscriptionsManager_).Detach();
  return S_OK;
}

// ---- The end of the transaction

// The changed-ID list belongs to the transaction that ends here: it is taken whatever the outcome, so that the
// next transaction of the section starts with an empty one and never sends these IDs again.
void CKSSection::NotifyEndOfTransaction(bool committed) {
  std::vector<GUID> changed;
  changed.swap(changedIds_);
  if (committed) NotifyContentIndexer(changed);
  // Commits reaching the live table views of the other sections
  if (committed) KsCommitBroadcast::Announce(static_cast<IKSInternalSection*>(this));
  TellTransactionEnd<IKSAuditTrailTransactionEnd>(auditTrail_.Get(), IID_IKSAuditTrailTransactionEnd, committed);
  TellTransactionEnd<IKSNotificationsTransactionEnd>(notificationsManager_.Get(), IID_IKSNotificationsTransactionEnd,
                                                     committed);
}

template <class Face>
void CKSSection::TellTransactionEnd(IUnknown* party, REFIID iid, bool committed) {
  if (!party) return;
  ComPtr<Face> face;
  HRESULT hr = party->QueryInterface(iid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) {
    Error().TakeOver(hr, party);
    return;
  }
  hr = committed ? face->TransactionCommitted() : face->TransactionAbandoned();
  if (FAILED(hr)) Error().TakeOver(hr, face.Get());
}

// changed: the IDs the committed transaction entered (the notification copies them before Begin returns).
HRESULT CKSSection::NotifyContentIndexer(const std::vector<GUID>& changed) {
  if (changed.empty() || !notifyIndexing_ || !dataStore_) return S_OK;
  BStr dataStoreName;
  HRESULT hr = get_DataStoreName(&dataStoreName);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> serverObject;
  hr = dataStore_->get_Server(&serverObject);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  bool wanted = false;
  if (FAILED(hr = ReadFullTextSettings(serverObject.Get(), dataStoreName, &wanted)) || !wanted) return hr;

  ComPtr<IKSServer> server;
  if (FAILED(hr = Error().Ask(serverObject.Get(), IID_IKSServer, &server))) return hr;
  BStr computerName;
  hr = server->get_ComputerName(&computerName);
  if (FAILED(hr)) return Error().TakeOver(hr, server.Get());
  LONG useWindowsSearch = 0;
  BStr machine, userName, userDomain, password;
  hr = KsReadFullTextServiceSettings(Error(), server.Get(), dataStoreName.Get(), &useWindowsSearch, &machine,
                                     &userName, &userDomain, &password);
  if (FAILED(hr)) return hr;

  ComPtr<ICINotification> notification;
  hr = CoCreateInstance(CLSID_CINotification, nullptr, CLSCTX_INPROC_SERVER, IID_ICINotification,
                        reinterpret_cast<void**>(&notification));
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<ICallFactory> factory;
  if (FAILED(hr = Error().Ask(notification.Get(), IID_ICallFactory, &factory))) return hr;
  ComPtr<AsyncICINotification> call;
  hr = factory->CreateCall(IID_AsyncICINotification, nullptr, IID_AsyncICINotification,
                           reinterpret_cast<IUnknown**>(&call));
  if (FAILED(hr)) return Error().TakeOver(hr, factory.Get());
  // The section neither waits for the outcome nor learns of it: Finish is never called.
  hr = call->Begin_NotifyObjects(machine.Get(), userName.Get(), userDomain.Get(), password.Get(), computerName.Get(),
                                 dataStoreName.Get(), static_cast<LONG>(changed.size()), const_cast<GUID*>(changed.data()));
  return FAILED(hr) ? Error().TakeOver(hr, call.Get()) : S_OK;
}

// *wanted: the data store enables full-text search and uses the outside search service. A failed read of the
// second switch is kept in the error object and counts as set.
HRESULT CKSSection::ReadFullTextSettings(IUnknown* serverObject, const BStr& dataStoreName, bool* wanted) {
  *wanted = false;
  ComPtr<IKSServer> server;
  HRESULT hr = Error().Ask(serverObject, IID_IKSServer, &server);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> parametersObject;
  hr = server->GetDataStoreParameters(dataStoreName.Get(), &parametersObject);
  if (FAILED(hr)) return Error().TakeOver(hr, server.Get());
  ComPtr<IKSGenericParameters4> parameters;
  if (FAILED(hr = Error().Ask(parametersObject.Get(), IID_IKSGenericParameters4, &parameters))) return hr;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  hr = parameters->get_EnableFullTextSearch(&enabled);
  if (FAILED(hr)) return Error().TakeOver(hr, parameters.Get());
  if (enabled == VARIANT_FALSE) return S_OK;
  VARIANT_BOOL useWindowsSearch = VARIANT_TRUE;
  hr = parameters->get_UseWindowsSearch(&useWindowsSearch);
  if (FAILED(hr)) {
    Error().TakeOver(hr, parameters.Get());
  } else if (useWindowsSearch == VARIANT_FALSE) {
    return S_OK;
  }
  *wanted = true;
  return S_OK;
}
