#include "VaultDefaultFullText.h"

#include "KsProductRoot.h"

#include <Base/Errors.h>
#include <Registry/Registry.h>

namespace {

constexpr OLECHAR kSwitch[] = u"EnableFullTextSearch";
// Not zero: the index service is the one of this computer, and it knows the data store by its name.
constexpr OLECHAR kThisComputersIndex[] = u"UseWindowsSearch";

}  // namespace

HRESULT VaultDefaultFullText::SwitchOn(const std::u16string& dataStore) {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" + dataStore;
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  if (RegQueryValueExW(key, kSwitch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return S_FALSE;
  }
  // The index service's choice first: a data store switched on is never left without it.
  HRESULT hr = KsRegSetDword(key, kThisComputersIndex, 1);
  if (SUCCEEDED(hr)) hr = KsRegSetDword(key, kSwitch, 1);
  RegCloseKey(key);
  return hr;
}
