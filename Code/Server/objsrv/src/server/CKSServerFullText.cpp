// CKSServer: switching a data store's full-text search on and off, which makes or removes its catalog through
// the full-text catalog service (outside the system) and records the switch in the data store's key.
#include "CKSServer.h"

#include "KsDataStoreRegistry.h"
#include "KsFullTextCatalogService.h"
#include "KsFullTextSettings.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomSection.h>

#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/CallSecurity.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>

namespace {

bool Empty(const BStr& text) { return !text.Get() || !*text.Get(); }

// The catalog service of the data store's kind, on its indexing computer when one is named (with the account
// given for it, when there is one). Failures are the creation's, unchanged.
HRESULT CreateCatalogService(bool windowsSearch, const BStr& machine, const BStr& user, const BStr& domain,
                             const BStr& password, ComPtr<IKSFullTextCatalogService>& service) {
  const CLSID& kind = windowsSearch ? CLSID_KSWindowsSearchCatalogService : CLSID_KSFullTextCatalogService;
  constexpr DWORD kContext = CLSCTX_REMOTE_SERVER | CLSCTX_LOCAL_SERVER;
  if (Empty(machine)) {
    return CoCreateInstance(kind, nullptr, kContext, IID_IKSFullTextCatalogService,
                            reinterpret_cast<void**>(service.ReleaseAndGetAddressOf()));
  }
  const auto units = [](const BStr& text) { return reinterpret_cast<USHORT*>(const_cast<OLECHAR*>(text.Get())); };
  COAUTHIDENTITY identity{units(user),     user.View().size(),     units(domain), domain.View().size(),
                          units(password), password.View().size(), SEC_WINNT_AUTH_IDENTITY_UNICODE};
  COAUTHINFO authentication{RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_PKT_INTEGRITY,
                            RPC_C_IMP_LEVEL_IMPERSONATE, &identity, EOAC_NONE};
  COSERVERINFO server{0, const_cast<LPWSTR>(machine.Get()), Empty(user) ? nullptr : &authentication, 0};
  MULTI_QI result{&IID_IKSFullTextCatalogService, nullptr, S_OK};
  const HRESULT hr = CoCreateInstanceEx(kind, nullptr, kContext, &server, 1, &result);
  if (FAILED(hr)) return hr;
  if (FAILED(result.hr)) return result.hr;
  service.Attach(static_cast<IKSFullTextCatalogService*>(result.pItf));
  return S_OK;
}

}  // namespace

HRESULT CKSServer::SetFullTextEnabled(BSTR name, VARIANT_BOOL enable) {
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = CheckManagerCaller();
    if (FAILED(hr)) return hr;
    LONG windowsSearch = 0;
    BStr machine, user, domain, password;
    hr = KsReadFullTextServiceSettings(Error(), static_cast<IKSServer17*>(this), name, &windowsSearch, &machine,
                                       &user, &domain, &password);
    if (FAILED(hr)) return hr;
    ComPtr<IKSGenericParameters4> parameters;
    if (FAILED(hr = DataStoreParameters(name, &parameters))) return hr;
    BStr catalog, computer, location, indexRoot;
    if (windowsSearch) {
      catalog = BStr(name);
      if (FAILED(hr = get_ComputerName(&computer))) return hr;
    } else {
      // A location that cannot be read is handed on empty.
      if (FAILED(parameters->get_FullTextCatLocation(&location))) location = BStr(u"");
      if (FAILED(parameters->get_FTIRootPath(&indexRoot))) indexRoot = BStr(u"");
      Error().ClearErrorInfo();
      if (FAILED(hr = GetFullTextCatalogName(0, name, &catalog))) return hr;
    }
    ComPtr<IKSFullTextCatalogService> service;
    hr = CreateCatalogService(windowsSearch != 0, machine, user, domain, password, service);
    if (hr == REGDB_E_CLASSNOTREG && windowsSearch && Empty(machine)) {
      // This computer's own index service keeps a data store's index under the data store's name: there is no
      // catalog to make or remove, and no catalog service is installed beside it.
      Error().ClearErrorInfo();
      return RecordFullTextSwitch(name, enable);
    }
    if (FAILED(hr)) return hr;
    const BStr target(windowsSearch && !Empty(machine) ? computer.Get() : u"");
    if (enable) {
      hr = service->CreateCatalog(catalog.Get(), target.Get(), Empty(location) ? BStr(u"").Get() : location.Get(),
                                  Empty(indexRoot) ? BStr(u"").Get() : indexRoot.Get());
      if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
      if (!windowsSearch) {
        // A default location ("*") is kept as the folder it stood for.
        hr = parameters->put_FullTextCatLocation(location.Get());
        if (SUCCEEDED(hr)) hr = parameters->put_FTIRootPath(indexRoot.Get());
        if (FAILED(hr)) return Error().TakeOver(hr, parameters.Get());
      }
    } else {
      hr = service->DeleteCatalog(catalog.Get(), target.Get());
      if (!windowsSearch && hr == HRESULT_FROM_WIN32(ERROR_NOT_FOUND)) {
        Error().ClearErrorInfo();
        hr = S_OK;
      }
      if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
      if (!windowsSearch) {
        if (FAILED(hr = parameters->ResetFullTextLocations())) return Error().TakeOver(hr, parameters.Get());
        if (FAILED(hr = ForgetIndexRoot(name, indexRoot))) return hr;
      }
    }
    return RecordFullTextSwitch(name, enable);
  });
}

// The engine's streams of the default vault let go of the former index root. A data store that cannot be
// opened, or a vault without the engine's stream service, has nothing to let go of.
HRESULT CKSServer::ForgetIndexRoot(BSTR name, const BStr& formerRoot) {
  ComPtr<IKSDataStore> store;
  if (FAILED(GetDataStore(name, &store))) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  ComPtr<IKSSection> section;
  HRESULT hr = store->OpenSection(nullptr, nullptr, 0, nullptr, 2, nullptr, &section);
  if (FAILED(hr)) return Error().TakeOver(hr, store.Get());
  ComPtr<IKSExtendedSection> extended;
  if (FAILED(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)))) return S_OK;
  ComPtr<IKSStreamService> streams;
  hr = extended->get_StreamService(&streams);
  if (SUCCEEDED(hr)) hr = streams->SetFTIRoot(formerRoot.Get());
  section->Abort();
  return FAILED(hr) ? Error().TakeOver(hr, streams ? static_cast<IUnknown*>(streams.Get()) : extended.Get()) : S_OK;
}

// "EnableFullTextSearch" follows the switch; a data store switched off forgets its catalog's name and when it
// was last filtered.
HRESULT CKSServer::RecordFullTextSwitch(BSTR name, VARIANT_BOOL enable) {
  const std::u16string path = KsDataStoreKeyPath(std::u16string(name, SysStringLen(name)));
  {
    KsRegistryKey key;
    if (!key.Open(path, KEY_ALL_ACCESS)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    if (FAILED(KsRegSetDword(key.Get(), u"EnableFullTextSearch", enable == VARIANT_TRUE ? 1 : 0))) {
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"EnableFullTextSearch");
    }
    if (!enable) {
      const LSTATUS status = RegDeleteValueW(key.Get(), u"FullTextCatalog");
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"FullTextCatalog");
      }
    }
  }
  return enable ? S_OK : SetLastFullTextFilter(name, 0);
}
