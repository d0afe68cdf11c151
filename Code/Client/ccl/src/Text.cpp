#include <Ccl/Text.h>

#include <Ccl/_com_error.h>

#include <Base/Utf.h>
#include <Base/WideFormat.h>
#include <Ccl/ProductKey.h>

#include <Modules/Modules.h>
#include <Resources/Resources.h>

#include <array>

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

HMODULE g_resourceModule = nullptr;  // UI thread only (the library's windows run on one thread)
bool g_resourceModuleOwned = false;
bool g_resourceModuleSought = false;
// The application's texts are not the library's: ids of the application's strings must not be looked up in
// the library's resource library.
HMODULE g_appResourceModule = nullptr;

// The library's own resource library, "CclRes.DLL": by the normal search, then beside the module that holds the
// library, then in the install folder. Null when it is nowhere: the program's resources and the built-in texts
// serve instead.
HMODULE FindResourceLibrary() {
  constexpr const char16_t* kName = u"CclRes.DLL";
  if (HMODULE found = LoadLibraryExW(kName, nullptr, DONT_RESOLVE_DLL_REFERENCES)) return found;
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&FindResourceLibrary), &self);
  std::array<WCHAR, 1024> path{};
  if (self && GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())) > 0) {
    std::u16string folder(path.data());
    folder.resize(folder.find_last_of(u"/\\") + 1);
    if (HMODULE found = LoadLibraryExW((folder + kName).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES)) return found;
  }
  const CString install = CcGetInstallFolder();
  if (!install.IsEmpty())
    return LoadLibraryExW((std::u16string(install.GetString()) + kName).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  return nullptr;
}

CString FormatLoaded(CcTextOrId format, va_list args) {
  if (!format) return CString();
  CString loaded = CcLoadString(format);
  return CString(CvFormatV(loaded.GetString(), args));
}

// The value of an environment variable named by a UTF-16 name; false when it is not set.
bool EnvironmentValue(std::u16string_view name, std::u16string* value) {
  if (name.empty()) return false;
  const char* raw = std::getenv(WideToUtf8(name).c_str());
  if (!raw) return false;
  *value = Utf8ToWide(raw);
  return true;
}

}  // namespace

HMODULE CcGetResourceModule() {
  if (!g_resourceModule && !g_resourceModuleSought) {
    g_resourceModuleSought = true;
    g_resourceModule = FindResourceLibrary();
    g_resourceModuleOwned = g_resourceModule != nullptr;
  }
  return g_resourceModule;
}

void CcSetResourceModule(HMODULE module) {
  if (g_resourceModuleOwned && g_resourceModule && g_resourceModule != module) FreeLibrary(g_resourceModule);
  g_resourceModule = module;
  g_resourceModuleOwned = false;
  g_resourceModuleSought = true;
}

HMODULE CcGetAppResourceModule() { return g_appResourceModule; }

void CcSetAppResourceModule(HMODULE module) { g_appResourceModule = module; }

CString CcLoadString(CcTextOrId text) {
  if (!text) return CString();
  if (!CcIsTextId(text)) return CString(text);
  const char16_t* resource = nullptr;
  int length = LoadStringW(g_appResourceModule, LOWORD(reinterpret_cast<ULONG_PTR>(text)),
                           reinterpret_cast<LPWSTR>(&resource), 0);
  return length > 0 ? CString(resource, length) : CString();
}

CString CcLoadText(CcTextOrId text) { return CcLoadString(text); }

CString CcLoadModuleString(HMODULE module, UINT id, LANGID language) {
  if (!module) return CString();
  if (language == 0) {
    const char16_t* resource = nullptr;
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&resource), 0);
    return length > 0 ? CString(resource, length) : CString();
  }
  // A string table block holds 16 strings, each a length word and its units.
  HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(static_cast<WORD>((id >> 4) + 1)), language);
  if (!block) return CString();
  const auto* p = static_cast<const char16_t*>(LockResource(LoadResource(module, block)));
  const char16_t* end = p ? p + SizeofResource(module, block) / sizeof(char16_t) : nullptr;
  for (UINT i = 0; p && p < end; ++i) {
    UINT length = *p++;
    if (p + length > end) break;
    if (i == (id & 15)) return CString(p, static_cast<int>(length));
    p += length;
  }
  return CString();
}

CString CcFormatString(CcTextOrId format, ...) {
  va_list args;
  va_start(args, format);
  CString result = FormatLoaded(format, args);
  va_end(args);
  return result;
}

CString CcFormatText(CcTextOrId format, ...) {
  va_list args;
  va_start(args, format);
  CString result = FormatLoaded(format, args);
  va_end(args);
  return result;
}

CString CcGetSubString(CcTextOrId text, int index) {
  if (index < 0) return CString();
  CString whole = CcLoadString(text);
  int start = 0;
  for (int i = 0; i < index; ++i) {
    start = whole.Find(u'\n', start);
    if (start < 0) return CString();
    ++start;
  }
  int end = whole.Find(u'\n', start);
  return end < 0 ? whole.Mid(start) : whole.Mid(start, end - start);
}

CString CcExpandEnvStrings(const char16_t* text) {
  std::u16string source = text ? text : u"";
  std::u16string out;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t open = source.find(u'%', pos);
    size_t close = open == std::u16string::npos ? open : source.find(u'%', open + 1);
    if (close == std::u16string::npos) break;
    out.append(source, pos, open - pos);
    std::u16string value;
    if (EnvironmentValue(std::u16string_view(source).substr(open + 1, close - open - 1), &value)) {
      out += value;
      pos = close + 1;
    } else {
      // An unknown name stays; its closing "%" may open the next reference.
      out.append(source, open, close - open);
      pos = close;
    }
  }
  out.append(source, pos, std::u16string::npos);
  return CString(std::move(out));
}

BSTR CcBstrFromIdOrText(CcTextOrId text) {
  if (!text) return nullptr;
  CString loaded = CcLoadString(text);
  BSTR result = SysAllocStringLen(loaded.GetString(), static_cast<UINT>(loaded.GetLength()));
  CcThrowIfNull(result);
  return result;
}

int CcGetFontQuality() { return 6; }
