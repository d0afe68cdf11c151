// The user-interface language of an application: the locale it chose, with the code page, character set and
// default font that follow from it, the language's three-letter code, the folder of its language libraries and
// the C-runtime locale name. The library keeps one process-wide record, the current language, filled by the first
// reading of the settings (CcReadLanguageSettings) and copied to every later caller.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

struct CV_EXPORT CcLanguageInfo {
  static constexpr LCID kNoLanguage = 127;     // LOCALE_INVARIANT: nothing chosen yet
  static constexpr DWORD kKeepNumericC = 0x2;  // numbers keep the "C" conventions

  LCID lcid = kNoLanguage;
  DWORD flags = 0;
  UINT codePage = 1252;
  UINT charset = 1;  // DEFAULT_CHARSET
  int fontSize = 8;  // points
  CString languageCode;    // three lower-case letters
  CString libraryFolder;   // "LangResPath"
  CString localeName;      // the C-runtime locale ("de_DE.UTF-8")
  CString fontFace;
  CString shortDateFormat;
  CString name;            // "de-DE"

  // The fixed-size texts of the record are cut as the record keeps them.
  void Normalize();
};
