// The module that carries an interface's proxies, found through the interface's registration as the platform
// finds its proxy/stub DLL: HKCR\Interface\{iid}\ProxyStubClsid32 names the proxy/stub class, and that class's
// InprocServer32 its module. For the automation proxy class the proxies come from the interface's type library,
// so the module is the one its TypeLib registration names. A loaded module stays for the process's life: proxies
// of its interfaces may be made at any time. A client therefore needs no module of the server's beyond what the
// registry names.
#include "ActivationRegistry.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdAutomation.h>
#include <Com/WireAbi.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Modules/Modules.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace {

constexpr CLSID kAutomationProxy = {0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::mutex gMutex;
std::set<IID>& Loaded() {  // gMutex: interfaces whose module was loaded already
  static auto* loaded = new std::set<IID>;
  return *loaded;
}

// Loads the type library registered for iid ("Interface\{iid}\TypeLib", its "Version"): the module that holds
// it stays loaded with its proxies.
bool LoadTypeLibModule(const std::u16string& key) {
  std::u16string libText, version;
  GUID libid;
  if (!CvRegReadText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, &libText) || !CvGuidFromString(libText, &libid))
    return false;
  CvRegReadText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", &version);
  const std::string text = WideToUtf8(version);  // hexadecimal "major.minor"
  char* end = nullptr;
  const auto major = static_cast<WORD>(std::strtoul(text.c_str(), &end, 16));
  const auto minor = static_cast<WORD>(end && *end == '.' ? std::strtoul(end + 1, nullptr, 16) : 0);
  ComPtr<ITypeLib> library;
  return SUCCEEDED(LoadRegTypeLib(libid, major, minor, 0, &library));
}

// Loads the module the registration of iid names for its proxies (kept: see above).
bool LoadRegisteredModule(REFIID iid) {
  const std::u16string key = u"Interface\\" + CvGuidToString(iid);
  std::u16string psText, path;
  CLSID ps;
  if (!CvRegReadText(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, &psText) ||
      !CvGuidFromString(psText, &ps))
    return false;
  if (ps == kAutomationProxy) return LoadTypeLibModule(key);
  return CvRegReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + psText + u"\\InprocServer32", nullptr, &path) &&
         !path.empty() && LoadLibraryW(path.c_str()) != nullptr;
}

bool LoadProxyModule(REFIID iid) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (Loaded().count(iid)) return false;  // its module is loaded and does not carry it
  }
  if (!LoadRegisteredModule(iid)) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  Loaded().insert(iid);
  return true;
}

// Installed when the runtime's library is loaded, so that every process that can make remote calls has it.
const bool gInstalled = (CvWxSetResolver(&LoadProxyModule), true);

}  // namespace
