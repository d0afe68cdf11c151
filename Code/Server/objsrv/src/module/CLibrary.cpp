#include "CLibrary.h"

#include "KsErrorTable.h"
#include "KsProductRoot.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/ComRuntime.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>
#include <objsrv/KsomErrors.h>

#include <string>

namespace {

CLibrary* g_library = nullptr;

// Reads a REG_SZ of at most 128 bytes into *text. False when the key or value cannot be read.
bool ReadShortString(const std::u16string& subkey, const OLECHAR* value, std::u16string* text) {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(subkey.c_str(), &key))) return false;
  OLECHAR buffer[65] = {};
  DWORD size = 128;
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  *text = std::u16string(buffer, size / sizeof(OLECHAR)).c_str();
  return true;
}

std::u16string FullKey(const std::u16string& subkey) { return std::u16string(KsGetProductRoot()) + subkey; }

}  // namespace

CLibrary* KsGetLibrary() { return g_library; }
void KsSetLibrary(CLibrary* library) { g_library = library; }

CLibrary::CLibrary() : CKSBase(nullptr) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IUnknown);
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenProductKey(u"\\OML", &key))) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    cacheLocalAttributes_ = RegQueryValueExW(key, u"CacheLocalAttributes", nullptr, &type,
                                             reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                            size == sizeof(value) && value != 0;
    value = 0;
    size = sizeof(value);
    if (RegQueryValueExW(key, u"UserGroupCacheTimeout", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        size == sizeof(value)) {
      userGroupCacheTimeout_ = value;
    }
    RegCloseKey(key);
  }
}

HRESULT CLibrary::CreateDataServer(CKSError& error, BSTR* name, BOOL open, IUnknown** out) {
  if (out) *out = nullptr;
  if (!out || !name) return error.Raise(E_INVALIDARG);
  const std::u16string stores = u"\\Installed DataStores";
  if (!*name) {
    std::u16string defaultName;
    if (!ReadShortString(stores, u"DefaultDataStore", &defaultName)) {
      error.Raise(KSOM_E_CANNOT_READ_KEY, 0, FullKey(stores).c_str());
      error.Raise(KSOM_E_NODEFAULTDATASTORE, 1);
      return KSOM_E_NODEFAULTDATASTORE;
    }
    *name = SysAllocString(defaultName.c_str());
    if (!*name) return error.Raise(E_OUTOFMEMORY);
  }
  const std::u16string storeKey = stores + u"\\" + *name;
  std::u16string clsidText;
  CLSID clsid{};
  bool readable = ReadShortString(storeKey + u"\\DataServer", nullptr, &clsidText);
  if (!readable) error.Raise(KSOM_E_CANNOT_READ_KEY, 0, FullKey(storeKey + u"\\DataServer").c_str());
  if (!readable || FAILED(CLSIDFromString(clsidText.c_str(), &clsid))) {
    error.Raise(KSOM_E_DATASTORENOTREGISTERED, 1, *name);
    return KSOM_E_DATASTORENOTREGISTERED;
  }
  ComPtr<IKSDataServer> server;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IKSDataServer, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return hr;
  if (open) {
    BStr keyPath(FullKey(storeKey).c_str());
    hr = keyPath.Get() ? server->Open(keyPath, *name) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      error.CopyErrorInfo(hr, server.Get());
      error.LogIfListed(hr);
      return hr;
    }
  }
  *out = server.Detach();  // handed to the caller
  return S_OK;
}
