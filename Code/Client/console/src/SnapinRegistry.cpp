#include <Console/SnapinRegistry.h>

#include <Com/ComBase.h>
#include <Registry/Registry.h>

#include <algorithm>

namespace {

constexpr char16_t kSnapinsKey[] = u"Software\\Microsoft\\MMC\\Snapins";

}  // namespace

QList<RegisteredSnapin> SnapinRegistry::standAlone() {
  QList<RegisteredSnapin> found;
  HKEY snapins = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSnapinsKey, 0, KEY_READ, &snapins) != ERROR_SUCCESS) return found;
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    DWORD length = 256;
    const LSTATUS status = RegEnumKeyExW(snapins, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    RegisteredSnapin entry;
    if (FAILED(CLSIDFromString(name, &entry.clsid))) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExW(snapins, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    HKEY standAloneKey = nullptr;
    const bool standAlone = RegOpenKeyExW(key, u"Standalone", 0, KEY_READ, &standAloneKey) == ERROR_SUCCESS;
    if (standAloneKey) RegCloseKey(standAloneKey);
    char16_t text[512] = {};
    DWORD bytes = sizeof text - sizeof(char16_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, u"NameString", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) == ERROR_SUCCESS &&
        type == REG_SZ)
      entry.name = QString::fromUtf16(text);
    RegCloseKey(key);
    if (!standAlone) continue;
    if (entry.name.isEmpty()) entry.name = QString::fromUtf16(name, static_cast<qsizetype>(length));
    found.append(entry);
  }
  RegCloseKey(snapins);
  std::sort(found.begin(), found.end(), [](const RegisteredSnapin& a, const RegisteredSnapin& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return found;
}
