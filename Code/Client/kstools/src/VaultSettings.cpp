// Settings of one vault: each opens the vault through the repository, reads or writes one property of one of its
// faces and closes it (VaultSession).
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsSettings.h>

#include "VaultSession.h"

#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsedmRepository.h>

#include <Base/Errors.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <utility>

namespace {

constexpr IID kRepository20 = {0xC5CD2E85, 0x4C93, 0x42EE, {0x9D, 0xF5, 0x0D, 0x6E, 0x2E, 0x8A, 0xAE, 0x85}};
constexpr IID kRepository27 = {0x8C759B28, 0x3A19, 0x495B, {0xB1, 0xAB, 0x83, 0x37, 0x2B, 0x70, 0xA8, 0xA0}};
constexpr IID kRepository2 = {0x77CB6C00, 0xB4AD, 0x51D2, {0xA7, 0x5C, 0x20, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kRepository5 = {0x9F32EE28, 0x7070, 0x409F, {0x81, 0x8C, 0x35, 0x89, 0xA6, 0x22, 0x4D, 0x00}};
constexpr IID kWorkPackage = {0x77CB6C17, 0xB4AD, 0x31D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kWorkPackageHistory = {0x77CB6C17, 0xB4AD, 0x31D1, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kFileAccess = {0xAFBCA7CB, 0xE83A, 0x4C6A, {0xAB, 0x9F, 0x6C, 0xB9, 0x00, 0x88, 0xD0, 0xBB}};
constexpr IID kEnvironment2 = {0x77CB6C01, 0xB4AD, 0x41D4, {0xA7, 0x5C, 0x20, 0x20, 0x18, 0x34, 0x54, 0x07}};

// Open flag set, empty moment, changes kept: the shape most settings share.
constexpr VaultOpening kPlain{false, true, VaultClose::Keep};

bool Missing(LPCWSTR name) { return !name || !*name; }

VARIANT Bool(LONG on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// A boolean property read into *on as 0 or 1 (inverted when asked).
HRESULT GetSwitch(IDispatch* repository, REFIID iid, const char16_t* name, LONG* on, IErrorInfo** error,
                  bool inverse = false) {
  VARIANT value;
  const HRESULT hr = VaultSession::Get(repository, iid, name, &value, error);
  if (SUCCEEDED(hr)) *on = ((value.vt == VT_BOOL && value.boolVal != VARIANT_FALSE) != inverse) ? 1 : 0;
  VariantClear(&value);
  return hr;
}

HRESULT PutSwitch(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const VaultOpening& opening, REFIID iid,
                  const char16_t* name, bool on, IErrorInfo** error) {
  return VaultSession::Run(computer, dataStore, section, opening, error, [&](IDispatch* repository) {
    return VaultSession::Put(repository, iid, name, Bool(on ? 1 : 0), error);
  });
}

// The main work area's history switch. The repository answers the work package's faces beside its own, but a
// late-bound call on such a face reaches the repository's own type information, so the switch is called through
// the face's table.
HRESULT GetHistorySwitch(IDispatch* repository, LONG* on, IErrorInfo** error) {
  ComPtr<IKSWorkPackage> face;
  HRESULT hr = repository->QueryInterface(kWorkPackage, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  VARIANT_BOOL value = VARIANT_FALSE;
  hr = face->get_MaintainHistory(&value);
  KsToolsCheckError(face.Get(), kWorkPackage, hr, error);
  if (SUCCEEDED(hr)) *on = value != VARIANT_FALSE ? 1 : 0;
  return hr;
}

HRESULT PutHistorySwitch(IDispatch* repository, bool on, IErrorInfo** error) {
  ComPtr<IKSWorkPackage> face;
  HRESULT hr = repository->QueryInterface(kWorkPackageHistory, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  hr = face->put_MaintainHistory(on ? VARIANT_TRUE : VARIANT_FALSE);
  KsToolsCheckError(face.Get(), kWorkPackageHistory, hr, error);
  return hr;
}

// A text property read into *text (the caller's).
HRESULT GetText(IDispatch* repository, REFIID iid, const char16_t* name, BSTR* text, IErrorInfo** error,
                REFIID errorIid) {
  VARIANT value;
  const HRESULT hr = VaultSession::Get(repository, iid, name, &value, error, errorIid);
  if (SUCCEEDED(hr) && value.vt == VT_BSTR) {
    *text = value.bstrVal;
    return hr;
  }
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT KsToolsGetEnableAPWF(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  if (!on) return E_POINTER;
  *on = 0;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    return GetSwitch(repository, kRepository20, u"APWFEnabled", on, error);
  });
}

HRESULT KsToolsSetEnableAPWF(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return PutSwitch(computer, dataStore, section, kPlain, kRepository20, u"APWFEnabled", on != 0, error);
}

HRESULT KsToolsGetEnableExtES(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, BSTR* name, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  if (name) *name = nullptr;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    if (!name) return S_OK;
    return GetText(repository, kRepository27, u"AssociatedExplorerRepositoryName", name, error, kRepository27);
  });
}

HRESULT KsToolsSetEnableExtES(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR name,
                              IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    return VaultSession::Put(repository, kRepository27, u"AssociatedExplorerRepositoryName",
                             VariantValue(name).Get(), error);
  });
}

HRESULT KsToolsGetMaintainHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, LONG* supported,
                                  IErrorInfo** error) {
  if (!on || !supported) return E_POINTER;
  *on = *supported = 0;
  if (Missing(dataStore)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, {true, false, VaultClose::Discard}, error,
                           [&](IDispatch* repository) {
                             ComPtr<IDispatch> newer;
                             *supported = SUCCEEDED(VaultSession::Face(repository, kWorkPackageHistory, &newer));
                             return GetHistorySwitch(repository, on, error);
                           });
}

HRESULT KsToolsSetMaintainHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                  IErrorInfo** error) {
  if (Missing(dataStore) || Missing(section)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, {true, true, VaultClose::KeepOnSuccess}, error,
                           [&](IDispatch* repository) { return PutHistorySwitch(repository, on != 0, error); });
}

HRESULT KsToolsGetNumberOfDocuments(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* count,
                                    IErrorInfo** error) {
  if (!count) return E_POINTER;
  *count = 0;
  if (Missing(dataStore) || Missing(section)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, {true, false, VaultClose::Discard}, error,
                           [&](IDispatch* repository) {
                             VARIANT value;
                             const HRESULT hr =
                                 VaultSession::Get(repository, kRepository2, u"DocumentCount", &value, error);
                             if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4))) {
                               *count = value.lVal;
                             }
                             VariantClear(&value);
                             return hr;
                           });
}

HRESULT KsToolsGetUseLWS(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  if (!on) return E_POINTER;
  *on = 0;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    return GetSwitch(repository, kFileAccess, u"UseKSFS", on, error, true);
  });
}

HRESULT KsToolsSetUseLWS(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on, IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return PutSwitch(computer, dataStore, section, kPlain, kFileAccess, u"UseKSFS", on == 0, error);
}

namespace {

// The vault's environment object through the repository.
HRESULT Environment(IDispatch* repository, IDispatch** environment, IErrorInfo** error) {
  VARIANT value;
  HRESULT hr = VaultSession::Get(repository, IID_IKSDocumentRepository, u"Environment", &value, error);
  if (SUCCEEDED(hr) && (value.vt != VT_DISPATCH || !value.pdispVal)) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) std::swap(*environment, value.pdispVal);
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT KsToolsGetVisibilityFiltering(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on,
                                      LONG* supported, IErrorInfo** error) {
  if (!on || !supported) return E_POINTER;
  *on = *supported = 0;
  if (Missing(dataStore) || Missing(section)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, {true, false, VaultClose::Discard}, error,
                           [&](IDispatch* repository) {
                             ComPtr<IDispatch> environment;
                             HRESULT hr = Environment(repository, &environment, error);
                             if (FAILED(hr)) return hr;
                             ComPtr<IDispatch> face;
                             if (FAILED(VaultSession::Face(environment.Get(), kEnvironment2, &face))) return S_OK;
                             *supported = 1;
                             return GetSwitch(environment.Get(), kEnvironment2, u"UseVisibilityFilter", on, error);
                           });
}

HRESULT KsToolsSetFilterVisibility(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                   IErrorInfo** error) {
  if (Missing(dataStore) || Missing(section)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, {true, true, VaultClose::KeepOnSuccess}, error,
                           [&](IDispatch* repository) {
                             ComPtr<IDispatch> environment;
                             HRESULT hr = Environment(repository, &environment, error);
                             if (FAILED(hr)) return hr;
                             return VaultSession::Put(environment.Get(), kEnvironment2, u"UseVisibilityFilter",
                                                      Bool(on), error);
                           });
}

HRESULT KsToolsGetWebAccessParameters(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, BSTR* virtualDirectory,
                                      BSTR* locationId, BSTR* locationName, LONG* checkCredentials,
                                      IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  BSTR* texts[] = {virtualDirectory, locationId, locationName};
  for (BSTR* text : texts) {
    if (text) *text = nullptr;
  }
  if (checkCredentials) *checkCredentials = 0;
  return VaultSession::Run(computer, dataStore, section, {false, true, VaultClose::Discard}, error,
                           [&](IDispatch* repository) {
                             const char16_t* names[] = {u"WebAccessVirtualDirectory", u"WebAccessLocationID",
                                                        u"WebAccessLocationName"};
                             for (size_t i = 0; i < 3; ++i) {
                               if (!texts[i]) continue;
                               const HRESULT hr = GetText(repository, kRepository5, names[i], texts[i], error,
                                                          IID_IKSDocumentRepository);
                               if (FAILED(hr)) return hr;
                             }
                             if (!checkCredentials) return S_OK;
                             return GetSwitch(repository, kRepository20, u"CheckCredentials", checkCredentials,
                                              error);
                           });
}

HRESULT KsToolsPutWebAccessParameters(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section,
                                      LPCWSTR virtualDirectory, LPCWSTR locationId, LPCWSTR locationName,
                                      IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    const struct {
      const char16_t* name;
      LPCWSTR value;
    } values[] = {{u"WebAccessVirtualDirectory", virtualDirectory},
                  {u"WebAccessLocationID", locationId},
                  {u"WebAccessLocationName", locationName}};
    for (const auto& v : values) {
      if (!v.value) continue;
      const HRESULT hr =
          VaultSession::Put(repository, kRepository5, v.name, VariantValue(v.value).Get(), error,
                            IID_IKSDocumentRepository);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT KsToolsSetDisableWorkAreas(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                   IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return PutSwitch(computer, dataStore, section, kPlain, kRepository20, u"DisableWorkAreas", on != 0, error);
}

HRESULT KsToolsSetRequireChangeThroughWA(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                         IErrorInfo** error) {
  if (Missing(dataStore)) return E_INVALIDARG;
  return PutSwitch(computer, dataStore, section, kPlain, IID_IKSDocumentRepository, u"RequireChangeThroughSubWP",
                   on != 0, error);
}

HRESULT KsToolsSetVaultDisplayName(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR displayName,
                                   IErrorInfo** error) {
  if (Missing(displayName) || Missing(dataStore) || Missing(section)) return E_INVALIDARG;
  return VaultSession::Run(computer, dataStore, section, kPlain, error, [&](IDispatch* repository) {
    return VaultSession::Put(repository, IID_IKSDocumentRepository, u"DisplayName", VariantValue(displayName).Get(),
                             error);
  });
}
