#include <Console/SnapinRegistry.h>

#include <Console/ConsoleHost.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <iterator>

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
    bytes = sizeof text - sizeof(char16_t);
    std::fill(std::begin(text), std::end(text), u'\0');
    if (RegQueryValueExW(key, u"About", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) == ERROR_SUCCESS &&
        type == REG_SZ)
      CLSIDFromString(text, &entry.about);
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

namespace {

QString TakeText(LPOLESTR text) {
  QString out = text ? QString::fromUtf16(text) : QString();
  CoTaskMemFree(text);
  return out;
}

}  // namespace

HRESULT SnapinRegistry::describe(RegisteredSnapin* snapin) {
  if (!snapin) return E_POINTER;
  if (snapin->about == CLSID{}) return S_FALSE;
  ComPtr<ISnapinAbout> about;
  HRESULT hr = CoCreateInstance(snapin->about, nullptr, CLSCTX_INPROC_SERVER, IID_ISnapinAbout,
                                reinterpret_cast<void**>(&about));
  if (FAILED(hr)) return hr;
  LPOLESTR text = nullptr;
  if (SUCCEEDED(about->GetSnapinDescription(&text))) snapin->description = TakeText(text);
  text = nullptr;
  if (SUCCEEDED(about->GetProvider(&text))) snapin->provider = TakeText(text);
  text = nullptr;
  if (SUCCEEDED(about->GetSnapinVersion(&text))) snapin->version = TakeText(text);
  return S_OK;
}
