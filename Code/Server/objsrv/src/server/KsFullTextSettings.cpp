// The full-text service settings of a data store, as the section hands them to the content indexer after a
// commit: switches and names from the data store's parameters, the password from the data store key, kept there
// protected with the local machine's data protection and never written anywhere in clear.
#include "KsFullTextSettings.h"

#include "CKSError.h"

#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Security/DataProtection.h>

#include <string>

namespace {

constexpr OLECHAR kPasswordValue[] = u"FullTextPassword";

// The clear text of a protected wide text (its terminator, when present, is not part of it).
HRESULT UnprotectText(std::string& blob, BSTR* text) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
  DATA_BLOB clear{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &clear)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  const UINT chars = clear.cbData / sizeof(OLECHAR);
  const OLECHAR* data = reinterpret_cast<const OLECHAR*>(clear.pbData);
  UINT length = 0;
  while (length < chars && data[length] != 0) ++length;
  *text = SysAllocStringLen(data, length);
  KsZeroMemory(clear.pbData, clear.cbData);
  LocalFree(clear.pbData);
  return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT KsReadFullTextServiceSettings(CKSError& error, IKSServer* server, BSTR name, LONG* useWindowsSearch,
                                      BSTR* machine, BSTR* userName, BSTR* userDomain, BSTR* password) {
  if (!useWindowsSearch || !machine || !userName || !userDomain || !password) return error.Raise(E_POINTER);
  *useWindowsSearch = 0;
  *machine = *userName = *userDomain = *password = nullptr;
  if (!name || !*name) return error.Raise(E_INVALIDARG);
  BStr outMachine, outUser, outDomain, outPassword;
  ComPtr<IUnknown> made;
  HRESULT hr = server->GetDataStoreParameters(name, &made);
  if (FAILED(hr)) return error.TakeOver(hr, server);
  ComPtr<IKSGenericParameters4> parameters;
  if (FAILED(hr = error.Ask(made.Get(), IID_IKSGenericParameters4, &parameters))) return hr;
  VARIANT_BOOL windowsSearch = VARIANT_FALSE;
  if (FAILED(hr = parameters->get_UseWindowsSearch(&windowsSearch)) ||
      FAILED(hr = parameters->get_FullTextMachine(&outMachine)) ||
      FAILED(hr = parameters->get_FullTextUserName(&outUser)) ||
      FAILED(hr = parameters->get_FullTextUserDomain(&outDomain))) {
    return error.TakeOver(hr, parameters.Get());
  }

  const std::u16string keyPath = KsDataStoreKeyPath(name);
  KsRegistryKey key;
  if (!key.Open(keyPath, KEY_READ)) return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, keyPath.c_str());
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExW(key.Get(), kPasswordValue, nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    outPassword = BStr(u"");
  } else {
    if (status != ERROR_SUCCESS || type != REG_BINARY) return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, kPasswordValue);
    std::string blob(size, '\0');
    if (RegQueryValueExW(key.Get(), kPasswordValue, nullptr, &type, reinterpret_cast<BYTE*>(blob.data()), &size) !=
        ERROR_SUCCESS) {
      return error.Raise(KSOM_E_CANNOT_READ_KEY, 0, kPasswordValue);
    }
    blob.resize(size);
    if (FAILED(hr = UnprotectText(blob, &outPassword))) return error.Raise(hr);
  }
  if (!outPassword.Get()) return error.Raise(E_OUTOFMEMORY);
  // Nothing is handed out before every part is there.
  *useWindowsSearch = windowsSearch != VARIANT_FALSE ? 1 : 0;
  *machine = outMachine.Detach();
  *userName = outUser.Detach();
  *userDomain = outDomain.Detach();
  *password = outPassword.Detach();
  return S_OK;
}
