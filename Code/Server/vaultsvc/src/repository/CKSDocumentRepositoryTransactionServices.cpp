// The outside services that a section tells of its transactions (audit trail, e-mail notifications, subscriptions).
// The section keeps the one it was given; the repository makes it on the first request, as a local server of the
// service's class, where the data store's settings ask for the service, and sets it up before the section keeps it.
// Nothing is kept when making or setting up fails, so the next request tries again.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsTransactionServices.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>

namespace {

// The audit trail's class: the enterprise services' one when the server routes audit through them.
constexpr CLSID kEnterpriseAuditTrailClass = {0x26F41D34, 0x3891, 0x44CA,
                                              {0x86, 0x90, 0xD7, 0x85, 0x49, 0x0B, 0xB1, 0x8D}};
constexpr CLSID kAuditTrailClass = {0x0387B20C, 0xF18E, 0x4503, {0xA1, 0xA6, 0x96, 0x17, 0xEC, 0xDA, 0x0C, 0x24}};
constexpr CLSID kNotificationsManagerClass = {0xEC5D2066, 0x5675, 0x4043,
                                              {0xAF, 0x80, 0x56, 0xD6, 0x76, 0xFF, 0x52, 0xF4}};
constexpr CLSID kSubscriptionsManagerClass = {0x97BCE552, 0x0151, 0x4C86,
                                              {0xB7, 0xB9, 0x14, 0x2A, 0xCF, 0x3D, 0xFA, 0x04}};

// The server the section's data store belongs to (the one whose settings the data store has), asked for iid.
HRESULT SectionServer(CKSError& error, IKSSection* section, REFIID iid, IUnknown** server) {
  ComPtr<IKSExtendedDataStore2> store;
  HRESULT hr = section->get_DataStore(&store);
  if (SUCCEEDED(hr) && !store) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IUnknown> found;
  if (FAILED(hr = store->get_Server(&found))) return error.TakeOver(hr, store.Get());
  if (!found) return error.Raise(E_UNEXPECTED);
  return error.Ask(found.Get(), iid, server);
}

// The audit trail's and the notifications manager's set-up (the first method of the face each one is asked for)
// takes, besides the data store's settings and the vault's place, a security text of the section's caller that the
// object layer does not give out; so such a service made here cannot be set up, and one not set up is never given
// to the section.
HRESULT InitializeService(CKSError& error, IUnknown* made, REFIID face, HRESULT cannotInitialize) {
  ComPtr<IUnknown> setup;
  if (SUCCEEDED(error.Ask(made, face, setup.ReleaseAndGetAddressOf()))) error.Raise(E_NOTIMPL);
  return error.Raise(cannotInitialize, 1);
}

}  // namespace

HRESULT CKSDocumentRepository::KeptTransactionService(HRESULT (IKSInternalSection::*get)(IUnknown**),
                                                      HRESULT none, IDispatch** service) {
  ComPtr<IUnknown> kept;
  const HRESULT hr = (GetSection()->*get)(&kept);
  if (hr == none) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (!kept) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(kept.Get(), IID_IDispatch, service);
}

HRESULT CKSDocumentRepository::KeepTransactionService(HRESULT (IKSInternalSection::*put)(IUnknown*), IUnknown* made,
                                                      IDispatch** service) {
  ComPtr<IDispatch> face;
  HRESULT hr = Error().Ask(made, IID_IDispatch, face.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = (GetSection()->*put)(made))) return Error().TakeOver(hr, GetSection());
  *service = face.Detach();
  return S_OK;
}

HRESULT CKSDocumentRepository::CreateTransactionService(REFCLSID cls, HRESULT cannotCreate, IUnknown** service) {
  const HRESULT hr = CoCreateInstance(cls, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(service));
  if (SUCCEEDED(hr) && *service) return S_OK;
  if (*service) (*service)->Release();
  *service = nullptr;
  // The creation's own reason follows the message.
  Error().Raise(FAILED(hr) ? hr : E_UNEXPECTED);
  return Error().Raise(cannotCreate, 1);
}

HRESULT CKSDocumentRepository::SectionDataStoreName(BSTR* name) {
  return Error().TakeOverFailure(GetSection()->get_DataStoreName(name), GetSection());
}

HRESULT CKSDocumentRepository::NotificationServer(BSTR* server) {
  BStr store;
  HRESULT hr = SectionDataStoreName(&store);
  if (FAILED(hr)) return hr;
  ComPtr<IKSServer9> settings;
  if (FAILED(hr = SectionServer(Error(), Section(), IID_IKSServer9,
                                   reinterpret_cast<IUnknown**>(settings.ReleaseAndGetAddressOf())))) {
    return hr;
  }
  if (FAILED(hr = settings->GetNotificationsConnectionString(store.Get(), server))) {
    return Error().TakeOver(hr, settings.Get());
  }
  if (!*server || !**server) return Error().Raise(KSEDM_E_NOT_ENABLED_EM_NOTIFICATIONS);
  return S_OK;
}

HRESULT CKSDocumentRepository::get_AuditTrail(IDispatch** auditTrail) {
  return Error().Guard([&] {
    if (!auditTrail) return Error().Raise(E_POINTER);
    *auditTrail = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    HRESULT hr = KeptTransactionService(&IKSInternalSection::get_AuditTrail, KSOM_E_AUDIT_NOT_INITIALIZED, auditTrail);
    if (hr != S_FALSE) return hr;
    // The data store's audit switch, and the class the server's switch chooses.
    BStr store;
    if (FAILED(hr = SectionDataStoreName(&store))) return hr;
    ComPtr<IKSServer14> settings;
    if (FAILED(hr = SectionServer(Error(), Section(), IID_IKSServer14,
                                  reinterpret_cast<IUnknown**>(settings.ReleaseAndGetAddressOf())))) {
      return hr;
    }
    VARIANT_BOOL enabled = VARIANT_FALSE, enterprise = VARIANT_FALSE;
    if (FAILED(hr = settings->GetAuditEnabled(store.Get(), &enabled))) return Error().TakeOver(hr, settings.Get());
    if (!enabled) return Error().Raise(KSEDM_E_NOT_ENABLED_AUDIT);
    if (FAILED(hr = settings->get_UseEnterpriseServicesForAudit(&enterprise))) {
      return Error().TakeOver(hr, settings.Get());
    }
    ComPtr<IUnknown> made;
    hr = CreateTransactionService(enterprise ? kEnterpriseAuditTrailClass : kAuditTrailClass,
                                  KSEDM_E_CANT_CREATE_AUDIT_TRAIL_SERVER, &made);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = InitializeService(Error(), made.Get(), IID_IKSAuditTrailTransactionEnd,
                                                 KSEDM_E_CANT_INITIALIZE_AUDIT_TRAIL_SERVER))) {
      return hr;
    }
    return KeepTransactionService(&IKSInternalSection::put_AuditTrail, made.Get(), auditTrail);
  });
}

// What tells the two managers apart: where the section keeps one, its class, its codes and its set-up (given the
// data store's notification server).
struct CKSDocumentRepository::NotificationService {
  HRESULT (IKSInternalSection::*get)(IUnknown**);
  HRESULT (IKSInternalSection::*put)(IUnknown*);
  HRESULT none;
  const CLSID* cls;
  HRESULT cannotCreate;
  HRESULT (*setUp)(CKSDocumentRepository& repository, IUnknown* made, BSTR server);
};

namespace {

HRESULT SetUpNotificationsManager(CKSDocumentRepository& repository, IUnknown* made, BSTR) {
  return InitializeService(repository.Error(), made, IID_IKSNotificationsTransactionEnd,
                           KSEDM_E_CANT_INITIALIZE_NOTIFICATION_MANAGER_SERVER);
}

// The subscriptions manager is told the notification server and the vault's path; its own failure is kept before
// the message that it could not be set up.
HRESULT SetUpSubscriptionsManager(CKSDocumentRepository& repository, IUnknown* made, BSTR server) {
  CKSError& error = repository.Error();
  ComPtr<IKSSubscriptionsManagerSetup> setup;
  HRESULT hr = error.Ask(made, IID_IKSSubscriptionsManagerSetup, &setup);
  BStr path;
  if (SUCCEEDED(hr) && FAILED(hr = repository.get_Path(0, &path))) return hr;
  if (SUCCEEDED(hr) && FAILED(hr = setup->Initialize(server, path.Get()))) error.TakeOver(hr, setup.Get());
  return FAILED(hr) ? error.Raise(KSEDM_E_CANT_INITIALIZE_SUBSCRIPTIONS_MANAGER_SERVER, 1) : S_OK;
}

}  // namespace

HRESULT CKSDocumentRepository::NotificationServiceFor(const NotificationService& kind, IDispatch** manager) {
  return Error().Guard([&] {
    if (!manager) return Error().Raise(E_POINTER);
    *manager = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    HRESULT hr = KeptTransactionService(kind.get, kind.none, manager);
    if (hr != S_FALSE) return hr;
    BStr server;
    if (FAILED(hr = NotificationServer(&server))) return hr;
    ComPtr<IUnknown> made;
    if (FAILED(hr = CreateTransactionService(*kind.cls, kind.cannotCreate, &made))) return hr;
    if (FAILED(hr = kind.setUp(*this, made.Get(), server.Get()))) return hr;
    return KeepTransactionService(kind.put, made.Get(), manager);
  });
}

HRESULT CKSDocumentRepository::get_NotificationsManager(IDispatch** manager) {
  static const NotificationService kNotifications{
      &IKSInternalSection::get_NotificationsManager, &IKSInternalSection::put_NotificationsManager,
      KSOM_E_EM_NOTIFICATIONS_MAN_NOT_INITIALIZED,   &kNotificationsManagerClass,
      KSEDM_E_CANT_CREATE_NOTIFICATION_MANAGER_SERVER, &SetUpNotificationsManager};
  return NotificationServiceFor(kNotifications, manager);
}

HRESULT CKSDocumentRepository::get_SubscriptionsManager(IDispatch** manager) {
  static const NotificationService kSubscriptions{
      &IKSInternalSection::get_SubscriptionsManager, &IKSInternalSection::put_SubscriptionsManager,
      KSOM_E_EM_SUBSCRIPTIONS_MAN_NOT_INITIALIZED,   &kSubscriptionsManagerClass,
      KSEDM_E_CANT_CREATE_SUBSCRIPTIONS_MANAGER_SERVER, &SetUpSubscriptionsManager};
  return NotificationServiceFor(kSubscriptions, manager);
}
