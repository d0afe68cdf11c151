#include "KsLanguageModule.h"

#include "KsProductRoot.h"

#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <vector>

namespace {

constexpr DWORD kLanguageBytes = 1040;
constexpr DWORD kLangResPathBytes = 518;
constexpr size_t kLanguageTagChars = 16;

// A text value of at most maxBytes: REG_SZ or REG_EXPAND_SZ, an even byte count, ending in a zero. False for a
// missing value or one that breaks any of these rules.
bool ReadText(HKEY key, const OLECHAR* name, DWORD maxBytes, std::u16string* text) {
  std::vector<OLECHAR> buffer(maxBytes / sizeof(OLECHAR) + 1, u'\0');
  DWORD size = maxBytes;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % sizeof(OLECHAR) != 0 || size == 0) return false;
  const size_t chars = size / sizeof(OLECHAR);
  if (buffer[chars - 1] != u'\0') return false;
  *text = std::u16string(buffer.data(), chars - 1);
  return true;
}

}  // namespace

std::u16string KsLanguageModuleName(const std::u16string& language) {
  if (language.size() > kLanguageTagChars) return std::u16string();
  for (char16_t c : language) {
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    if (!plain) return std::u16string();
  }
  return language + u"KSEDM.DLL";
}

HMODULE KsLoadLanguageModule() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"", &key))) return nullptr;
  std::u16string language;
  std::u16string folder;
  const bool named = ReadText(key, u"Language", kLanguageBytes, &language);
  if (named && !ReadText(key, u"LangResPath", kLangResPathBytes, &folder)) folder.clear();
  RegCloseKey(key);
  if (!named) return nullptr;
  const std::u16string file = KsLanguageModuleName(language);
  if (file.empty()) return nullptr;
  const std::u16string path = folder.empty() ? file : folder + u"\\" + file;
  return LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

void KsFreeLanguageModule(HMODULE module) {
  if (module) FreeLibrary(module);
}
