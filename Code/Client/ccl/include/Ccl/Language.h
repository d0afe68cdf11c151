// The library's user-interface language: the current language record, the three-letter language codes, the
// language settings of the registry, the C-runtime locale, and the language libraries.
#pragma once

#include <Ccl/CcLanguageInfo.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Locale.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// The current language's LCID, or the user default LCID while none is chosen.
LCID CcGetCurrentLcid();
// Chooses the current language (0: none, back to the user default). Called on the user-interface thread.
void CcSetCurrentLcid(LCID locale);
// The current language's code; empty while none is chosen.
CString CcGetLanguageCode();
// Forgets the current language, so that the next CcReadLanguageSettings reads the registry again.
void CcResetCurrentLanguage();

// Fills record with the defaults of a locale (0: a copy of the current language when there is one; 0, 127 or
// 1024: the user default; 2048: the system default). Returns the LCID the record got.
LCID CcGetLanguageDefaults(CcLanguageInfo* record, LCID locale);
// The defaults of locale, its language code and the fonts of its language. False only for a null record.
bool CcLanguageInfoFromLcid(LCID locale, CcLanguageInfo* record);
bool CcLanguageInfoFromCode(const char16_t* code, CcLanguageInfo* record);
// "ger" -> 0x0407; null or empty: the user default language; an unknown code: the user default language.
LANGID CcLanguageCodeToLangId(const char16_t* code);
// 0x0407 -> "ger"; 1024 the user default, 2048 the system default; an unknown language its abbreviation.
CString CcLangIdToLanguageCode(LCID locale);
// The C-runtime locale of the LCID as this system names them: "de_DE.UTF-8"; empty for an unknown LCID.
CString CcGetLocaleName(LCID locale);
// The locale item's text (at most 128 characters); empty when unavailable.
CString CcGetLocaleInfo(LCID locale, LCTYPE item);
// The root key that holds the language choice (the user's when it has a "Language" value, else the machine's);
// *code (optional) the trimmed choice, or the user default locale's code when it is empty.
HKEY CcGetUILanguage(CString* code);
// Reads the language settings of key (null: only the defaults) into record and makes it the current language;
// once the current language is set, later calls copy it unless flags hold kCcReadLanguageAgain. Whether the last
// of "Language" and "LCID" that was present was usable.
constexpr DWORD kCcReadLanguageAgain = 0x20000000;
bool CcReadLanguageSettings(HKEY key, CcLanguageInfo* record, DWORD flags);
// Sets the C-runtime locale (option 0x1, with 0x2 numbers in "C", 0x4 even over one set by someone else) and the
// thread locale (0x8). Whether the record's locale name was accepted.
bool CcSetLocale(const CcLanguageInfo& record, DWORD options);
// The path of an application's language library: folder (the record's "LangResPath", else the module's folder),
// the language code, the base name (else the module's file name without extension), ".dll" when it has no
// extension. Empty when the record has no code.
CString CcLanguageDllPath(const char16_t* baseName, HMODULE module, const CcLanguageInfo* record);
// Loads that library for its resources (null: the current language); null when there is none.
HMODULE CcLoadLanguageDll(const char16_t* baseName, HMODULE module, const CcLanguageInfo* record);

CV_END_EXPORTS
