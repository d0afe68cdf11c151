// The vault as the outside file-system service names it: the plain share path "\\computer\data store\vault", or
// the service's connection text "M-computer,D-data store[,S-vault][,P-context][,W-...]", optionally after the
// service's share path.
//
// The connection text is parsed by the service at its commas: a name holding a comma would change the meaning of
// the parts after it, so such a name is refused (E_INVALIDARG) instead of being passed on.
#include "CKSSection.h"

#include "KsProductRoot.h"

#include <Base/WideString.h>
#include <objsrv/KsomServer.h>

#include <Registry/Registry.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr LONG kConnectionText = 0x1;
constexpr LONG kWithSharePath = 0x4;

std::mutex g_remoteLock;
bool g_remoteRead = false;
DWORD g_remote = 0;

// "RemoteKSFS" of the key OML\KSFSSharePath, read once per process; absent or unreadable is 0.
DWORD RemoteFileSystemOption() {
  std::lock_guard<std::mutex> lock(g_remoteLock);
  if (g_remoteRead) return g_remote;
  g_remoteRead = true;
  g_remote = 0;
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML\\KSFSSharePath", &key)) || !key) return g_remote;
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegQueryValueExW(key, u"RemoteKSFS", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD) {
    g_remote = value;
  }
  RegCloseKey(key);
  return g_remote;
}

std::u16string TextOf(const BStr& text) { return text.Get() ? std::u16string(text.Get()) : std::u16string(); }

}  // namespace

void CKSSection::ForgetRemoteFileSystemOption() {
  std::lock_guard<std::mutex> lock(g_remoteLock);
  g_remoteRead = false;
}

HRESULT CKSSection::GetFileSystemServicePath(LONG flags, BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  return Error().Guard([&]() -> HRESULT {
    BStr vaultName, dataStoreName;
    HRESULT result = get_Name(&vaultName);
    if (FAILED(result)) return result;
    if (FAILED(result = get_DataStoreName(&dataStoreName))) return result;
    ComPtr<IUnknown> serverObject;
    result = dataStore_->get_Server(&serverObject);
    if (FAILED(result)) return Error().TakeOver(result, dataStore_.Get());
    ComPtr<IKSServer> server;
    if (FAILED(result = Error().Ask(serverObject.Get(), IID_IKSServer, server.ReleaseAndGetAddressOf()))) {
      return result;
    }
    const bool connection = (flags & kConnectionText) != 0;
    const bool withShare = connection && (flags & kWithSharePath) != 0;
    const DWORD remote = connection ? RemoteFileSystemOption() : 0;
    BStr computer;
    if (!(withShare && remote == 0)) {
      result = server->get_ComputerName(&computer);
      if (FAILED(result)) return Error().TakeOver(result, server.Get());
    }
    std::u16string text;
    if (!connection) {
      text = u"\\\\" + TextOf(computer) + u"\\" + TextOf(dataStoreName) + u"\\" + TextOf(vaultName);
    } else {
      std::u16string connectionText;
      if (FAILED(result = BuildConnectionText(vaultName, dataStoreName, connectionText))) return result;
      if (TextOf(computer).find(u',') != std::u16string::npos) return Error().Raise(E_INVALIDARG);
      if (!withShare) {
        text = u"M-" + TextOf(computer) + u"," + connectionText;
      } else {
        BStr share;
        result = server->get_KSFSSharePath(&share);
        if (FAILED(result)) return Error().TakeOver(result, server.Get());
        text = TextOf(share) + u"\\Vault," + (remote ? u"M-" + TextOf(computer) + u"," : std::u16string()) +
               connectionText;
      }
    }
    *path = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *path ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

HRESULT CKSSection::BuildConnectionText(const BStr& vaultName, const BStr& dataStoreName, std::u16string& text) {
  const std::u16string store = TextOf(dataStoreName), vault = TextOf(vaultName);
  text = u"D-" + store;
  if (!CvIEquals(store.c_str(), vault.c_str())) text += u",S-" + vault;
  LONG level = contextPath_.GetLevelCount() - 1;
  const LONG levelValue = contextPath_.GetLevelValue(level);
  if (levelValue != 0) --level;
  std::u16string levelName;
  if (level > 0) {
    levelName = contextPath_.GetLevelName(level);
    text += u",P-" + levelName;
  }
  if (store.find(u',') != std::u16string::npos || vault.find(u',') != std::u16string::npos ||
      levelName.find(u',') != std::u16string::npos) {
    return Error().Raise(E_INVALIDARG);
  }
  LONG present = 1;
  HRESULT hr = get_IsPresent(&present);
  if (FAILED(hr)) return hr;
  if (!present) {
    DATE moment = 0;
    if (FAILED(hr = get_MomentDate(&moment))) return hr;
    unsigned char bytes[sizeof(DATE)];
    std::memcpy(bytes, &moment, sizeof bytes);
    text += u",W-b";
    for (unsigned char byte : bytes) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", byte);
      text += static_cast<char16_t>(digits[0]);
      text += static_cast<char16_t>(digits[1]);
    }
  } else if (levelValue == 0) {
    text += u",W-0";
  }
  return S_OK;
}
