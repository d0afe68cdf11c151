#include "SnapinRegistration.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Com/ComBase.h>
#include <Registry/Registry.h>

#include <string>

namespace {

constexpr char16_t kMmcKey[] = u"Software\\Microsoft\\MMC";
constexpr char16_t kSnapinName[] = u"Corvana Administrator";
constexpr char16_t kSendMessageExtension[] = u"{B1AFF7D0-0C49-11D1-BB12-00C04FC9A3A3}";

std::u16string Text(const GUID& guid) { return CvGuidToString(guid); }

// A positive Win32 error as an HRESULT of the Win32 facility; anything else as it is.
HRESULT AsResult(LSTATUS status) {
  return status > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(status) & 0xFFFF))
                    : static_cast<HRESULT>(status);
}

LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

LSTATUS CreateKey(HKEY parent, const std::u16string& path, HKEY* key) {
  return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr);
}

// The console's message-sending extension, offered on the root node; its absence is not an error.
void RegisterContextMenuExtension() {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(kMmcKey) + u"\\NodeTypes\\" + Text(kRootNodeType) +
                              u"\\Extensions\\ContextMenu";
  if (CreateKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return;
  SetText(key, kSendMessageExtension, u"Send Console Message");
  RegCloseKey(key);
}

void CreateEmptySubkey(HKEY parent, const std::u16string& path) {
  HKEY key = nullptr;
  if (CreateKey(parent, path, &key) == ERROR_SUCCESS) RegCloseKey(key);
}

HRESULT RegisterSnapinKey() {
  HKEY key = nullptr;
  LSTATUS status = CreateKey(HKEY_LOCAL_MACHINE, std::u16string(kMmcKey) + u"\\Snapins\\" + Text(CLSID_KSTools), &key);
  if (status != ERROR_SUCCESS) return AsResult(status);
  CreateEmptySubkey(key, u"NodeTypes\\" + Text(kRootNodeType));
  CreateEmptySubkey(key, u"Standalone");
  status = SetText(key, u"NameString", kSnapinName);
  if (status == ERROR_SUCCESS) status = SetText(key, u"About", Text(CLSID_KSToolsAbout));
  if (status == ERROR_SUCCESS) status = SetText(key, u"Provider", u"Halvex LLC");
  if (status == ERROR_SUCCESS) status = SetText(key, u"Version", u"9.32.6101.6108");
  RegCloseKey(key);
  return AsResult(status);
}

HRESULT RegisterClass(const CLSID& clsid, const char16_t* modulePath) {
  HKEY key = nullptr;
  LSTATUS status = CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(clsid) + u"\\InprocServer32", &key);
  if (status != ERROR_SUCCESS) return AsResult(status);
  status = SetText(key, nullptr, std::u16string(modulePath).substr(0, 520));
  RegCloseKey(key);
  return AsResult(status);
}

// Computer Management's node key is opened, never created: without Computer Management there is nothing to extend.
void RegisterNameSpaceExtension() {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(kMmcKey) + u"\\NodeTypes\\" + Text(kServicesAndApplicationsNodeType) +
                              u"\\Extensions\\NameSpace";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  SetText(key, Text(CLSID_KSTools).c_str(), kSnapinName);
  RegCloseKey(key);
}

}  // namespace

HRESULT SnapinRegistration::Register(const char16_t* modulePath) {
  RegisterContextMenuExtension();
  HRESULT hr = RegisterSnapinKey();
  if (SUCCEEDED(hr)) hr = RegisterClass(CLSID_KSToolsAbout, modulePath);
  if (SUCCEEDED(hr)) hr = RegisterClass(CLSID_KSTools, modulePath);
  if (FAILED(hr)) return hr;
  RegisterNameSpaceExtension();
  return S_OK;
}

HRESULT SnapinRegistration::Unregister() {
  HKEY mmc = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMmcKey, 0, KEY_ALL_ACCESS, &mmc) == ERROR_SUCCESS) {
    KsDeleteRegistryKey(mmc, (u"Snapins\\" + Text(CLSID_KSTools)).c_str());
    KsDeleteRegistryKey(mmc, (u"NodeTypes\\" + Text(kRootNodeType)).c_str());
    HKEY nameSpace = nullptr;
    const std::u16string path = u"NodeTypes\\" + Text(kServicesAndApplicationsNodeType) + u"\\Extensions\\NameSpace";
    if (RegOpenKeyExW(mmc, path.c_str(), 0, KEY_ALL_ACCESS, &nameSpace) == ERROR_SUCCESS) {
      RegDeleteValueW(nameSpace, Text(CLSID_KSTools).c_str());
      RegCloseKey(nameSpace);
    }
    RegCloseKey(mmc);
  }
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_ALL_ACCESS, &classes) == ERROR_SUCCESS) {
    KsDeleteRegistryKey(classes, Text(CLSID_KSTools).c_str());
    KsDeleteRegistryKey(classes, Text(CLSID_KSToolsAbout).c_str());
    RegCloseKey(classes);
  }
  return S_OK;
}
