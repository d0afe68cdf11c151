// CcVariant: exactly a VARIANT (24 bytes, no virtual operations, no further fields) that owns its value:
// replacing or destroying it clears the old value (VariantClear). It shows values as text, and carries
// two-dimensional tables: a SAFEARRAY whose dimension 1 counts the columns and dimension 2 the rows, both
// from 0, so element (row r, column c) has the index vector (c, r). Elements are VARIANTs (tables of mixed
// values) or BSTRs (tables of strings). A CcVariant belongs to the thread that uses it.
#pragma once

#include <Ccl/Text.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

// Format flags.
constexpr DWORD CC_VARFMT_DATE_AS_STORED = 0x01;   // no conversion of dates from UTC to local time
constexpr DWORD CC_VARFMT_BYTES_AS_TEXT = 0x02;    // byte arrays as their bytes taken as text
constexpr DWORD CC_VARFMT_BYTE_SIZE = 0x04;        // 32-bit integers as byte sizes
constexpr DWORD CC_VARFMT_DURATION = 0x08;         // dates as durations (hours and minutes)
constexpr DWORD CC_VARFMT_UNSIGNED = 0x10;         // signed integers without sign
constexpr DWORD CC_VARFMT_SYSTEM_LOCALE = 0x20;    // the system default locale, not the current language

class CcVariant : public VARIANT {
 public:
  CcVariant();
  // A deep copy (VariantCopy); empty when the copy fails.
  CcVariant(const VARIANT& source);
  CcVariant(const CcVariant& source);
  CcVariant& operator=(const VARIANT& source);
  CcVariant& operator=(const CcVariant& source);
  ~CcVariant();

  // Clears the own value and takes over source's bytes; source becomes VT_EMPTY without being freed.
  HRESULT Attach(VARIANT* source);
  // The value moved out (the receiver owns it); this becomes VT_EMPTY.
  VARIANT Detach();
  void Clear();

  // ---- Tables ----
  // Clears the own value and creates an array of vt elements with the given bounds (bounds[0] is dimension 1).
  // E_OUTOFMEMORY (value empty) when that fails.
  HRESULT Create(VARTYPE vt, UINT dimensions, SAFEARRAYBOUND* bounds);
  // A table of rows x columns elements, both from 0.
  HRESULT Create2D(VARTYPE vt, ULONG rows, ULONG columns);
  // Upper bound of dimension 2 plus 1; 0 when the value holds no array or the bound cannot be read.
  LONG GetRowCount() const;
  // Stores a copy of *value at (column, row): value points at a VARIANT for VT_VARIANT tables and is the BSTR
  // itself for string tables. False when the value holds no array or the store fails.
  bool PutElement(LONG row, LONG column, void* value);
  // Copies the element into the caller's storage (a VARIANT for VT_VARIANT tables, a BSTR for string tables).
  bool GetElement(LONG row, LONG column, void* storage) const;
  // The element as text into *text (freed and replaced as the read succeeds; see the contract of each table
  // kind): a string table's element is read straight into *text (null when the read fails); another element is
  // read into a temporary and, when that worked, a BSTR element's string moved into *text, any other formatted
  // with Format(0). The result is whether the read (and formatting) succeeded.
  bool GetElementString(LONG row, LONG column, BSTR* text) const;
  // The first row of a VT_VARIANT table whose column 1 is the text account exactly (ordinal comparison, case
  // counts); -1 when there is none or the value is no such table.
  static LONG FindRow(const VARIANT& table, const char16_t* account);

  // ---- Text ----
  // Formats with the system default locale (CC_VARFMT_SYSTEM_LOCALE) or the library's current language.
  bool Format(CString& text, DWORD flags, CcTextOrId zeroText = nullptr, CcTextOrId nullText = nullptr) const;
  // The value as text in a locale; false only for a type that cannot be shown (the text is then "???").
  bool FormatWithLocale(CString& text, LCID locale, DWORD flags, CcTextOrId zeroText = nullptr,
                        CcTextOrId nullText = nullptr) const;
};
static_assert(sizeof(CcVariant) == sizeof(VARIANT), "a CcVariant is exactly a VARIANT");

// Orders two values: -1, 0 or 1. Values of different types or of types other than VT_BSTR, VT_UI4 and arrays
// through VarCmp (the low byte of flags, LOCALE_INVARIANT meaning the user's default locale); strings through
// VarBstrCmp; VT_UI4 unsigned; arrays by dimension count, element size, extents and then their bytes (a
// missing array first). VT_NULL sorts before every other value and equals VT_NULL. A comparison that fails
// orders by type number, and values of one type whose comparison fails count as equal, so the order stays a
// strict weak ordering. A null pointer sorts first.
int CcCompareVariants(const VARIANT* left, const VARIANT* right, DWORD flags, LCID locale);

CV_END_EXPORTS
