#include "KsDataStoreBehaviors.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>

namespace {

LSTATUS SetString(HKEY key, const OLECHAR* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
}

// Names up to 519 characters, data up to 260 bytes, as the defaults are written.
LSTATUS CopyDefaultBehaviors(HKEY target) {
  HKEY defaults = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\OML\\DefaultRegisterBehaviors";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &defaults) != ERROR_SUCCESS) return ERROR_SUCCESS;
  OLECHAR name[520];
  BYTE data[260];
  LSTATUS status = ERROR_SUCCESS;
  for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
    DWORD nameSize = 520;
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(defaults, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    status = RegSetValueExW(target, name, 0, type, data, dataSize);
  }
  RegCloseKey(defaults);
  return status;
}

}  // namespace

std::u16string KsDataStoreBehaviorListPath(const std::u16string& name) {
  return std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" + name + u"\\RegisterBehaviors";
}

bool KsDataStoreHasBehaviorList(const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreBehaviorListPath(name).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

LSTATUS KsWriteDataStoreBehaviorList(const std::u16string& name) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreBehaviorListPath(name).c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = SetString(key, u"KSEDMRegister", u"");
  if (status == ERROR_SUCCESS) status = SetString(key, u"Frontcue.Register", u"KSEDMRegister");
  if (status == ERROR_SUCCESS) status = CopyDefaultBehaviors(key);
  RegCloseKey(key);
  return status;
}
