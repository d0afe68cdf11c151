#include "CKSServerEngineParameters.h"

#include "KsDataStoreRegistry.h"
#include "KsProgramFolderLibrary.h"
#include "KsRegistryKey.h"
#include "KsSecretText.h"

#include <objsrv/KsomErrors.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

namespace {

// A registry value name holds at most 255 characters.
constexpr size_t kMaxValueName = 255;

using ChangePasswordFn = HRESULT (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*, BSTR*);

}  // namespace

CKSServerEngineParameters::CKSServerEngineParameters(std::u16string libraryName, const Kind& kind)
    : CKSGenericParameters(std::u16string(), std::move(libraryName)), kind_(kind) {}

CKSServerEngineParameters::~CKSServerEngineParameters() = default;

HRESULT CKSServerEngineParameters::ValueName(BSTR server, const OLECHAR* suffix, std::u16string& name) {
  name = kind_.prefix + BStrText(server) + suffix;
  return name.size() > kMaxValueName ? Error().Raise(E_INVALIDARG) : S_OK;
}

HRESULT CKSServerEngineParameters::ReadAccountName(BSTR server, BSTR* account) {
  if (!account) return Error().Raise(E_INVALIDARG);
  *account = nullptr;
  std::u16string name;
  const HRESULT hr = ValueName(server, u"_AccountName", name);
  return FAILED(hr) ? hr : GetText(Where::DataStoreKey, name.c_str(), kind_.defaultAccount, account);
}

HRESULT CKSServerEngineParameters::WriteAccountName(BSTR server, BSTR account) {
  if (!account) return Error().Raise(E_INVALIDARG);
  std::u16string name;
  HRESULT hr = ValueName(server, u"_AccountName", name);
  if (SUCCEEDED(hr)) hr = MakeContainer();
  return FAILED(hr) ? hr : PutText(Where::DataStoreKey, name.c_str(), account);
}

HRESULT CKSServerEngineParameters::MakeContainer() {
  const std::u16string container = KsInstalledDataStoresPath();
  KsRegistryKey key;
  return key.Create(container) ? S_OK : Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, container.c_str());
}

HRESULT CKSServerEngineParameters::EncipherPassword(const std::u16string& password, std::vector<uint8_t>& stored) {
  KsProgramFolderLibrary engine(EngineNameText());
  const auto encipher = engine.Find<EngineServerPasswordEncipherFn>("EngineServerPasswordEncipher");
  if (!encipher) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
  uint32_t size = 0;
  HRESULT hr = encipher(kind_.cipherKind, password.c_str(), nullptr, &size);
  if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) {
    stored.assign(size, 0);
    hr = encipher(kind_.cipherKind, password.c_str(), stored.data(), &size);
  }
  if (FAILED(hr)) {
    KsWipe(stored);
    stored.clear();
    return Error().Raise(hr);
  }
  return S_OK;
}

HRESULT CKSServerEngineParameters::WriteStoredPassword(BSTR server, const std::vector<uint8_t>& stored) {
  std::u16string name;
  HRESULT hr = ValueName(server, u"_Password", name);
  if (FAILED(hr)) return hr;
  hr = MakeContainer();
  if (FAILED(hr)) return hr;
  const std::u16string container = KsInstalledDataStoresPath();
  KsRegistryKey key;
  if (!key.Open(container, KEY_SET_VALUE)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, container.c_str());
  if (RegSetValueExW(key.Get(), name.c_str(), 0, REG_BINARY, stored.data(), static_cast<DWORD>(stored.size())) !=
      ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, name.c_str());
  }
  return S_OK;
}

HRESULT CKSServerEngineParameters::ChangeServerPassword(BSTR server, BSTR oldPassword, BSTR newPassword) {
  std::u16string passwordName;
  HRESULT hr = ValueName(server, u"_Password", passwordName);
  if (FAILED(hr)) return hr;
  KsSecretText oldText(oldPassword);
  KsSecretText newText(newPassword);
  std::vector<uint8_t> stored;
  hr = EncipherPassword(newText.Get(), stored);
  if (FAILED(hr)) return hr;
  KsProgramFolderLibrary io(kind_.ioLibrary);
  if (!io.Loaded()) {
    KsWipe(stored);
    return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
  }
  const auto change = io.Find<ChangePasswordFn>("SQL_ChangePassword");
  if (!change) {
    KsWipe(stored);
    return Error().Raise(CO_E_DLLNOTFOUND);
  }
  const std::u16string container = KsInstalledDataStoresPath();
  const std::u16string serverName = BStrText(server);
  BStr errorText;
  hr = change(container.c_str(), serverName.c_str(), oldText.Get().c_str(), newText.Get().c_str(), &errorText);
  if (FAILED(hr)) {
    KsWipe(stored);
    Error().RaiseDescribed(E_INVALIDARG, errorText.Get());
    return E_INVALIDARG;
  }
  hr = WriteStoredPassword(server, stored);
  KsWipe(stored);
  if (SUCCEEDED(hr)) return S_OK;
  // The server holds the new password and the registry the old one: give the server the old one back.
  BStr revertText;
  if (FAILED(change(container.c_str(), serverName.c_str(), newText.Get().c_str(), oldText.Get().c_str(), &revertText))) {
    Error().AppendDescription(u"The database server keeps the new password.");
    Error().Publish();
  }
  return hr;
}
