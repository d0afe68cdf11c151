// Loading and registering type libraries (see <ComRuntime/TypeLibRegistry.h> for how paths name libraries and
// which keys registration writes).
#include <ComRuntime/TypeLibRegistry.h>

#include "ActivationRegistry.h"

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>
#include <Modules/Modules.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The proxy/stub class of automation-compatible interfaces.
const char16_t kAutomationProxy[] = u"{00020424-0000-0000-C000-000000000046}";

using TableFunction = const CvTypeLibTable* (*)();
using NameFunction = const char* (*)();

template <class F>
F ExportAs(HMODULE module, const std::string& name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
}

bool EndsWithTlb(const std::u16string& path) {
  if (path.size() < 4) return false;
  std::u16string tail = path.substr(path.size() - 4);
  for (auto& c : tail) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
  return tail == u".tlb";
}

// The table `library` of `module` (loaded for the rest of the process), or null.
const CvTypeLibTable* TableOfModule(const std::u16string& module, std::string library) {
  HMODULE handle = LoadLibraryW(module.c_str());
  if (!handle) return nullptr;
  if (library.empty()) {
    auto name = ExportAs<NameFunction>(handle, "CvModuleTypeLibName");
    if (name && name()) library = name();
  }
  auto table = library.empty() ? nullptr : ExportAs<TableFunction>(handle, "CvTypeLib_" + library);
  if (!table || !table()) {
    FreeLibrary(handle);
    return nullptr;
  }
  return table();  // the module's reference stays: the table is its data
}

// Reads "module=" and "library=" of a descriptor file; the module path is made absolute against its folder.
bool ReadDescriptor(const std::u16string& path, std::u16string* module, std::string* library) {
  const std::string file = WideToUtf8(path);
  std::ifstream in(file);
  if (!in) return false;
  std::string line, modulePath;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("module=", 0) == 0) modulePath = line.substr(7);
    if (line.rfind("library=", 0) == 0) *library = line.substr(8);
  }
  if (modulePath.empty() || library->empty()) return false;
  if (modulePath[0] != '/') {
    size_t slash = file.find_last_of('/');
    modulePath = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/" + modulePath;
  }
  *module = Utf8ToWide(modulePath);
  return true;
}

const CvTypeLibTable* TableOfPath(const std::u16string& path) {
  if (!EndsWithTlb(path)) return TableOfModule(path, {});
  std::u16string module;
  std::string library;
  return ReadDescriptor(path, &module, &library) ? TableOfModule(module, library) : nullptr;
}

// Version keys are written in hex as the platform writes them ("1.0", "5.a" for 5.10).
std::u16string VersionText(WORD major, WORD minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", major, minor);
  return Utf8ToWide(text);
}

std::u16string LcidText(LCID lcid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(lcid));
  return Utf8ToWide(text);
}

std::u16string FolderOf(const std::u16string& path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// Parses a "<major>.<minor>" version key (hex).
bool ParseVersion(const std::u16string& text, unsigned* major, unsigned* minor) {
  std::string s = WideToUtf8(text);
  return std::sscanf(s.c_str(), "%x.%x", major, minor) == 2;
}

// The version key chosen for major/minor: the same major and the highest minor >= minor.
bool ChooseVersion(const std::u16string& libKey, WORD major, WORD minor, std::u16string* chosen) {
  int best = -1;
  for (const auto& name : CvRegSubkeys(HKEY_CLASSES_ROOT, libKey)) {
    unsigned ma = 0, mi = 0;
    if (!ParseVersion(name, &ma, &mi) || ma != major || mi < minor || static_cast<int>(mi) <= best) continue;
    best = static_cast<int>(mi);
    *chosen = name;
  }
  return best >= 0;
}

// The registered path for lcid, then "0", then any lcid registered under the version.
bool RegisteredPath(REFGUID libid, WORD major, WORD minor, LCID lcid, std::u16string* path) {
  const std::u16string libKey = u"TypeLib\\" + CvGuidToString(libid);
  std::u16string version;
  if (!ChooseVersion(libKey, major, minor, &version)) return false;
  const std::u16string versionKey = libKey + u"\\" + version;
  for (const std::u16string& l : {LcidText(lcid), std::u16string(u"0")}) {
    if (CvRegReadText(HKEY_CLASSES_ROOT, versionKey + u"\\" + l + u"\\win64", nullptr, path)) return true;
  }
  for (const auto& l : CvRegSubkeys(HKEY_CLASSES_ROOT, versionKey)) {
    if (CvRegReadText(HKEY_CLASSES_ROOT, versionKey + u"\\" + l + u"\\win64", nullptr, path)) return true;
  }
  return false;
}

struct LibFacts {
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  std::u16string title;
};

HRESULT ReadFacts(ITypeLib* library, LibFacts* facts) {
  TLIBATTR* attr = nullptr;
  HRESULT hr = library->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  facts->libid = attr->guid;
  facts->major = attr->wMajorVerNum;
  facts->minor = attr->wMinorVerNum;
  facts->lcid = attr->lcid;
  library->ReleaseTLibAttr(attr);
  BSTR name = nullptr, doc = nullptr;
  if (SUCCEEDED(library->GetDocumentation(-1, &name, &doc, nullptr, nullptr))) {
    BSTR pick = (doc && SysStringLen(doc)) ? doc : name;
    if (pick) facts->title.assign(pick, SysStringLen(pick));
  }
  SysFreeString(name);
  SysFreeString(doc);
  return S_OK;
}

// Calls visit(iid, name) for each dual or oleautomation interface of the library.
template <class Visit>
void ForEachAutomationInterface(ITypeLib* library, Visit&& visit) {
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(library->GetTypeInfo(i, &info))) continue;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) continue;
    const bool automation = (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) &&
                            (attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
    const GUID iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    if (!automation) continue;
    BSTR name = nullptr;
    info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    visit(iid, name ? std::u16string(name, SysStringLen(name)) : std::u16string());
    SysFreeString(name);
  }
}

HRESULT WriteRegistration(ITypeLib* library, const std::u16string& path, const std::u16string& helpDir) {
  LibFacts facts;
  HRESULT hr = ReadFacts(library, &facts);
  if (FAILED(hr)) return hr;
  const std::u16string libText = CvGuidToString(facts.libid);
  const std::u16string version = VersionText(facts.major, facts.minor);
  const std::u16string versionKey = u"TypeLib\\" + libText + u"\\" + version;
  bool ok = CvRegWriteText(HKEY_CLASSES_ROOT, versionKey, nullptr, facts.title) &&
            CvRegWriteText(HKEY_CLASSES_ROOT, versionKey + u"\\FLAGS", nullptr, u"0") &&
            CvRegWriteText(HKEY_CLASSES_ROOT, versionKey + u"\\HELPDIR", nullptr, helpDir) &&
            CvRegWriteText(HKEY_CLASSES_ROOT, versionKey + u"\\" + LcidText(facts.lcid) + u"\\win64", nullptr, path);
  ForEachAutomationInterface(library, [&](REFIID iid, const std::u16string& name) {
    const std::u16string key = u"Interface\\" + CvGuidToString(iid);
    ok = ok && CvRegWriteText(HKEY_CLASSES_ROOT, key, nullptr, name) &&
         CvRegWriteText(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, kAutomationProxy) &&
         CvRegWriteText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, libText) &&
         CvRegWriteText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", version);
  });
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Deletes the Interface keys whose TypeLib names libText (found through the registered library when it still
// loads, so keys of other libraries are never touched).
void RemoveInterfaceKeys(const std::u16string& path, const std::u16string& libText) {
  ComPtr<ITypeLib> library;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) return;
  ForEachAutomationInterface(library.Get(), [&](REFIID iid, const std::u16string&) {
    const std::u16string key = u"Interface\\" + CvGuidToString(iid);
    std::u16string owner;
    if (CvRegReadText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, &owner) && owner == libText)
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  });
}

}  // namespace

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_NONE, pptlib); }

HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  if (!szFile || !*szFile) return E_INVALIDARG;
  return CvComBoundary([&] {
    const std::u16string path(szFile);
    const CvTypeLibTable* table = TableOfPath(path);
    if (!table) return TYPE_E_CANTLOADLIBRARY;
    ComPtr<ITypeLib> library;
    HRESULT hr = CvCreateTypeLibFromTable(table, &library);
    if (SUCCEEDED(hr) && regkind == REGKIND_REGISTER) hr = RegisterTypeLib(library.Get(), szFile, nullptr);
    if (SUCCEEDED(hr)) *pptlib = library.Detach();
    return hr;
  });
}

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  return CvComBoundary([&] {
    std::u16string path;
    if (!RegisteredPath(guid, wMaj, wMin, lcid, &path)) return TYPE_E_LIBNOTREGISTERED;
    *lpbstrPathName = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_INVALIDARG;
  *pptlib = nullptr;
  return CvComBoundary([&] {
    std::u16string path;
    if (!RegisteredPath(rguid, wVerMajor, wVerMinor, lcid, &path)) return TYPE_E_LIBNOTREGISTERED;
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, pptlib);
  });
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath || !*szFullPath) return E_INVALIDARG;
  return CvComBoundary([&] {
    const std::u16string path(szFullPath);
    const std::u16string helpDir = szHelpDir ? std::u16string(szHelpDir) : FolderOf(path);
    return WriteRegistration(ptlib, path, helpDir);
  });
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND) {
  return CvComBoundary([&] {
    const std::u16string libText = CvGuidToString(libID);
    const std::u16string libKey = u"TypeLib\\" + libText;
    const std::u16string versionKey = libKey + u"\\" + VersionText(wVerMajor, wVerMinor);
    const std::u16string lcidKey = versionKey + u"\\" + LcidText(lcid);
    std::u16string path;
    if (!CvRegReadText(HKEY_CLASSES_ROOT, lcidKey + u"\\win64", nullptr, &path)) return TYPE_E_LIBNOTREGISTERED;
    RemoveInterfaceKeys(path, libText);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, lcidKey.c_str());
    bool otherLcid = false;
    for (const auto& name : CvRegSubkeys(HKEY_CLASSES_ROOT, versionKey))
      otherLcid = otherLcid || (name != u"FLAGS" && name != u"HELPDIR");
    if (!otherLcid) RegDeleteTreeW(HKEY_CLASSES_ROOT, versionKey.c_str());
    if (!CvRegHasSubkeys(HKEY_CLASSES_ROOT, libKey)) RegDeleteKeyW(HKEY_CLASSES_ROOT, libKey.c_str());
    return S_OK;
  });
}
