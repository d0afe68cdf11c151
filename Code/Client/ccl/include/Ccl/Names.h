// Validators and filters for names and characters, and small path-text helpers.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// Filter flags of CcFilterChars.
constexpr DWORD CC_FILTER_BLANK = 0x10;
constexpr DWORD CC_FILTER_DOLLAR = 0x20;
constexpr DWORD CC_FILTER_DOT = 0x40;
constexpr DWORD CC_FILTER_HYPHEN = 0x80;
constexpr DWORD CC_FILTER_LEADING_DIGITS = 0x100;
constexpr DWORD CC_FILTER_AT = 0x200;
constexpr DWORD CC_FILTER_UNICODE_LETTERS = 0x400;

// False for null, empty or blank names, names that begin or end with a blank or a dot, that hold a control
// character or one of " * / : < > ? \ |, for "clock$", and for names whose part before the first dot is a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9), all without regard to case.
bool CcIsValidFileName(const char16_t* name);
// Skips up to the first letter (or digit with CC_FILTER_LEADING_DIGITS), then keeps letters, digits, "_" and
// the characters the flags allow, at most maxLength of them (0 or less: unlimited). Letters are ASCII, or
// every alphabetic character with CC_FILTER_UNICODE_LETTERS.
CString CcFilterChars(const char16_t* text, int maxLength, DWORD flags);
// A UTF-16 unit that XML text may hold.
bool CcIsValidXmlChar(char16_t c);
// For a text holding a blank, puts a double quote in front and at the end where there is none; whether
// one was added.
bool CcQuoteIfBlank(CString& text);
// Appends c (a backslash) unless it is the last character already; whether appended.
bool CcAddTrailingChar(CString& text, char16_t c);
bool CcAddTrailingBackslash(CString& text);
// Removes every trailing backslash; whether any was removed.
bool CcRemoveTrailingBackslashes(CString& text);

CV_END_EXPORTS
