#include <Ccl/Language.h>

#include <Ccl/CcReg.h>
#include <Ccl/ProductKey.h>

#include <Base/Locale.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <array>
#include <atomic>
#include <clocale>
#include <mutex>
#include <string>

namespace {

std::atomic<LCID> g_currentLcid{0};  // 0 while no language is chosen

// The current language record; set once by the first reading of the settings.
struct Current {
  std::mutex lock;
  bool set = false;
  CcLanguageInfo record;
};

Current& CurrentLanguage() {
  static Current current;
  return current;
}

struct Code {
  const char16_t* code;
  LANGID id;
};

constexpr Code kCodes[] = {
    {u"eng", 0x0409}, {u"ger", 0x0407}, {u"fre", 0x040C}, {u"ita", 0x0410}, {u"bra", 0x0416}, {u"por", 0x0416},
    {u"esp", 0x040A}, {u"rus", 0x0419}, {u"plk", 0x0415}, {u"fin", 0x040B}, {u"jap", 0x0411}, {u"han", 0x0412},
    {u"sve", 0x041D}, {u"nld", 0x0413}, {u"chs", 0x0804}, {u"cht", 0x0404}, {u"vie", 0x042A}, {u"neu", 0x0400},
};

constexpr WORD PrimaryLanguage(LCID id) { return static_cast<WORD>(id & 0x3FF); }
constexpr bool FirstSublanguage(LCID id) { return (id & 0xFC00) == 0x0400; }

// The code of a primary language: the table's third column.
const char16_t* CodeOfPrimary(LCID id) {
  switch (PrimaryLanguage(id)) {
    case 9: return u"eng";
    case 7: return u"ger";
    case 12: return u"fre";
    case 16: return u"ita";
    case 22: return FirstSublanguage(id) ? u"bra" : u"por";
    case 10: return u"esp";
    case 25: return u"rus";
    case 21: return u"plk";
    case 11: return u"fin";
    case 17: return u"jap";
    case 18: return u"han";
    case 29: return u"sve";
    case 19: return u"nld";
    case 4: return FirstSublanguage(id) ? u"cht" : u"chs";
    case 42: return u"vie";
    default: return nullptr;
  }
}

struct Fonts {
  UINT charset;
  const char16_t* face;  // null: unchanged
  int size;              // 0: unchanged
};

// The fonts of a language. Traditional Chinese (sublanguage 1, the Big5 character set) is shown in PMingLiU and
// simplified Chinese (GB2312) in SimSun, each with the font made for its script.
Fonts FontsOf(LCID id) {
  switch (PrimaryLanguage(id)) {
    case 4: return FirstSublanguage(id) ? Fonts{136, u"PMingLiU", 9} : Fonts{134, u"Simsun", 9};
    case 8: return {161, nullptr, 0};
    case 13: return {177, nullptr, 0};
    case 17: return {128, u"MS UI Gothic", 9};
    case 18: return {129, u"Gulim", 9};
    case 21: return {238, nullptr, 0};
    case 25: return {204, nullptr, 0};
    case 42: return {163, nullptr, 0};
    default: return {1, u"Tahoma", 8};
  }
}

CString Text(const std::u16string& text) { return CString(text.c_str()); }

UINT Number(const CString& text) {
  UINT value = 0;
  for (int i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}

bool ReadString(CcReg& key, const char16_t* name, int maxChars, CString* value) {
  CString read;
  if (!key.ReadString(name, &read)) return false;
  *value = read.GetLength() > maxChars ? read.Left(maxChars) : read;
  return true;
}

}  // namespace

LCID CcGetCurrentLcid() {
  LCID current = g_currentLcid.load(std::memory_order_relaxed);
  return current ? current : GetUserDefaultLCID();
}

void CcSetCurrentLcid(LCID locale) { g_currentLcid.store(locale, std::memory_order_relaxed); }

CString CcGetLanguageCode() {
  Current& current = CurrentLanguage();
  std::lock_guard<std::mutex> guard(current.lock);
  return current.set ? current.record.languageCode : CString();
}

void CcResetCurrentLanguage() {
  Current& current = CurrentLanguage();
  std::lock_guard<std::mutex> guard(current.lock);
  current.set = false;
  current.record = CcLanguageInfo();
  CcSetCurrentLcid(0);
}

CString CcGetLocaleInfo(LCID locale, LCTYPE item) {
  std::array<WCHAR, 129> buffer{};
  if (GetLocaleInfoW(locale, item, buffer.data(), static_cast<int>(buffer.size())) <= 0) return {};
  return CString(buffer.data());
}

// The C runtime here names its locales language_TERRITORY.codeset; the texts are in UTF-8 whatever the locale.
CString CcGetLocaleName(LCID locale) {
  std::array<WCHAR, LOCALE_NAME_MAX_LENGTH> name{};
  if (LCIDToLocaleName(locale, name.data(), static_cast<int>(name.size()), 0) <= 0) return {};
  std::u16string text(name.data());
  if (text.empty()) return {};
  for (char16_t& c : text)
    if (c == u'-') c = u'_';
  return Text(text + u".UTF-8");
}

LCID CcGetLanguageDefaults(CcLanguageInfo* record, LCID locale) {
  if (!record) return 0;
  if (locale == 0) {
    Current& current = CurrentLanguage();
    std::lock_guard<std::mutex> guard(current.lock);
    if (current.set) {
      *record = current.record;
      return record->lcid;
    }
  }
  if (locale == 0 || locale == CcLanguageInfo::kNoLanguage || locale == 0x400) locale = GetUserDefaultLCID();
  else if (locale == 0x800) locale = GetSystemDefaultLCID();
  *record = CcLanguageInfo();
  record->lcid = locale;
  record->fontFace = u"Tahoma";
  record->localeName = u".ACP";
  CString codePage = CcGetLocaleInfo(locale, LOCALE_IDEFAULTANSICODEPAGE);
  if (codePage.IsEmpty()) codePage = CcGetLocaleInfo(locale, LOCALE_IDEFAULTCODEPAGE);
  if (!codePage.IsEmpty()) record->codePage = Number(codePage);
  if (CString name = CcGetLocaleName(locale); !name.IsEmpty()) record->localeName = name;
  record->shortDateFormat = CcGetLocaleInfo(locale, LOCALE_SSHORTDATE);
  record->name = CcGetLocaleInfo(locale, LOCALE_SNAME);
  return locale;
}

bool CcLanguageInfoFromLcid(LCID locale, CcLanguageInfo* record) {
  if (!record) return false;
  const LCID chosen = CcGetLanguageDefaults(record, locale);
  record->languageCode = CcLangIdToLanguageCode(chosen);
  const Fonts fonts = FontsOf(chosen);
  record->charset = fonts.charset;
  if (fonts.face) record->fontFace = fonts.face;
  if (fonts.size) record->fontSize = fonts.size;
  return true;
}

bool CcLanguageInfoFromCode(const char16_t* code, CcLanguageInfo* record) {
  return CcLanguageInfoFromLcid(CcLanguageCodeToLangId(code), record);
}

LANGID CcLanguageCodeToLangId(const char16_t* code) {
  if (!code || !*code) return LANGIDFROMLCID(GetUserDefaultLCID());
  CString lower(code);
  lower.MakeLower();
  for (const Code& entry : kCodes)
    if (lower == entry.code) return entry.id;
  LANGID language = GetUserDefaultLangID();
  if (language < 0x0400) language = LANGIDFROMLCID(ConvertDefaultLocale(language));
  return language;
}

CString CcLangIdToLanguageCode(LCID locale) {
  if (locale == 0x400) locale = GetUserDefaultLCID();
  else if (locale == 0x800) locale = GetSystemDefaultLCID();
  if (const char16_t* code = CodeOfPrimary(locale)) return CString(code);
  CString abbreviation = CcGetLocaleInfo(locale, LOCALE_SABBREVLANGNAME);
  abbreviation.MakeLower();
  return abbreviation.IsEmpty() ? CString(u"eng") : abbreviation;
}

HKEY CcGetUILanguage(CString* code) {
  CString value;
  HKEY root = HKEY_CURRENT_USER;
  if (!CcReadUserLanguage(&value)) {
    root = HKEY_LOCAL_MACHINE;
    CcReadMachineString(nullptr, u"Language", &value);
  }
  if (code) {
    value.Trim();
    *code = value.IsEmpty() ? CcLangIdToLanguageCode(GetUserDefaultLCID()) : value;
  }
  return root;
}

bool CcReadLanguageSettings(HKEY key, CcLanguageInfo* record, DWORD flags) {
  if (!record) return false;
  Current& current = CurrentLanguage();
  {
    std::lock_guard<std::mutex> guard(current.lock);
    if (current.set && !(flags & kCcReadLanguageAgain)) {
      *record = current.record;
      return true;
    }
  }
  CcGetLanguageDefaults(record, CcLanguageInfo::kNoLanguage);
  CcSetCurrentLcid(record->lcid);
  bool usable = true;
  if (key) {
    CcReg reg;
    reg.Open(key, u"");
    CString language;
    if (ReadString(reg, u"Language", 15, &language)) {
      language.Trim();
      language.MakeLower();
      if (language.IsEmpty()) language = CcLangIdToLanguageCode(GetUserDefaultLCID());
      usable = language.GetLength() == 3 && CcLanguageInfoFromCode(language.GetString(), record);
      if (usable) {
        record->languageCode = language;
        CcSetCurrentLcid(record->lcid);
      }
    }
    DWORD lcid = 0;
    if (reg.ReadDword(u"LCID", &lcid) && lcid != 0) {
      CcLanguageInfo other;
      usable = CcLanguageInfoFromLcid(lcid, &other);
      if (usable) {
        record->lcid = other.lcid;
        record->charset = other.charset;
        record->codePage = other.codePage;
        record->fontSize = other.fontSize;
        record->localeName = other.localeName;
        record->fontFace = other.fontFace;
        CcSetCurrentLcid(record->lcid);
      }
    }
    CString text;
    if (ReadString(reg, u"LocaleName", 128, &text) && !text.IsEmpty()) record->localeName = text;
    DWORD keep = 0;
    if (reg.ReadDword(u"KeepLocaleNumeric", &keep) && keep != 0) record->flags |= CcLanguageInfo::kKeepNumericC;
    if (ReadString(reg, u"LangResPath", 259, &text) && !text.IsEmpty()) record->libraryFolder = text;
  }
  record->Normalize();
  std::lock_guard<std::mutex> guard(current.lock);
  current.record = *record;
  current.set = true;
  return usable;
}

bool CcSetLocale(const CcLanguageInfo& record, DWORD options) {
  const char* now = std::setlocale(LC_ALL, nullptr);
  if (now && std::string(now) != "C" && !(options & 0x4)) options &= ~DWORD{0x9};
  bool accepted = false;
  if (options & 0x1) {
    std::setlocale(LC_ALL, "");
    if (!record.localeName.IsEmpty() && record.localeName != u".ACP") {
      std::string name;
      for (int i = 0; i < record.localeName.GetLength(); ++i) name += static_cast<char>(record.localeName[i] & 0x7F);
      accepted = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    if ((options & 0x2) || (record.flags & CcLanguageInfo::kKeepNumericC)) std::setlocale(LC_NUMERIC, "C");
  }
  if ((options & 0x8) && record.codePage != 1252) SetThreadLocale(record.lcid);
  return accepted;
}

CString CcLanguageDllPath(const char16_t* baseName, HMODULE module, const CcLanguageInfo* record) {
  CcLanguageInfo current;
  if (!record) {
    CcGetLanguageDefaults(&current, 0);
    record = &current;
  }
  if (record->languageCode.IsEmpty()) return {};
  std::array<WCHAR, 1024> path{};
  GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  std::u16string file(path.data());
  const size_t slash = file.find_last_of(u"/\\");
  const std::u16string moduleFolder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
  std::u16string stem = slash == std::u16string::npos ? file : file.substr(slash + 1);
  if (const size_t dot = stem.rfind(u'.'); dot != std::u16string::npos) stem.resize(dot);
  std::u16string folder(record->libraryFolder.GetString());
  if (folder.empty()) {
    folder = moduleFolder;
  } else if (folder.back() != u'\\' && folder.back() != u'/') {
    folder += folder.find(u'/') != std::u16string::npos ? u'/' : u'\\';
  }
  std::u16string name = baseName && *baseName ? std::u16string(baseName) : stem;
  std::u16string result = folder + std::u16string(record->languageCode.GetString()) + name;
  const size_t last = result.find_last_of(u"/\\");
  if (result.find(u'.', last == std::u16string::npos ? 0 : last) == std::u16string::npos) result += u".dll";
  return Text(result);
}

HMODULE CcLoadLanguageDll(const char16_t* baseName, HMODULE module, const CcLanguageInfo* record) {
  const CString path = CcLanguageDllPath(baseName, module, record);
  if (path.IsEmpty()) return nullptr;
  HMODULE library = LoadLibraryExW(path.GetString(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!library && baseName && *baseName) {
    const CString second = CcLanguageDllPath(nullptr, module, record);
    if (!second.IsEmpty()) library = LoadLibraryExW(second.GetString(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  }
  return library;
}
