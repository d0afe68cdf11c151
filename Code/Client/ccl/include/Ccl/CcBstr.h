// CcBstr: operations on BSTRs by index and pattern. All are null-safe (a null BSTR is the empty text);
// lengths are SysStringLen and indices count UTF-16 units from 0. A BSTR passed by pointer is replaced by a
// new one only as each operation says; the old one is then freed. New BSTRs are the caller's to free.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

struct CcBstr {
  // Remove the leading / trailing run of c; *text is replaced only when something was removed.
  static void TrimLeft(BSTR* text, OLECHAR c);
  static void TrimRight(BSTR* text, OLECHAR c);
  // The first count units (count below 0 taken as 0, above the length clipped); null for 0 units.
  static BSTR Left(BSTR text, int count);
  // count units from index first (both below 0 taken as 0, count clipped to the rest); null when first lies
  // at or beyond the end or nothing remains.
  static BSTR Mid(BSTR text, int first, int count);
  static BSTR MidFrom(BSTR text, int first);
  // Index of pattern at or after start; -1 when absent, for a null text or a start beyond the length.
  static int Find(BSTR text, const OLECHAR* pattern, int start = 0);
  // Index of the last c; -1 when absent.
  static int ReverseFind(BSTR text, OLECHAR c);
  // Index of c at or after start, which must lie before the end; -1 otherwise.
  static int FindChar(BSTR text, OLECHAR c, int start = 0);
  // Replaces every occurrence of pattern by replacement (null: removal) in one new BSTR of exactly the
  // resulting length. The number replaced; 0 when nothing was found, the text or the pattern is empty; -1
  // when allocation failed (*text unchanged).
  static int Replace(BSTR* text, const OLECHAR* pattern, const OLECHAR* replacement);
  // Turns every "%" into "$" in place; the number turned.
  static int PercentToDollar(BSTR text);
  // Formats (the platform's wide printf conventions) into a new BSTR that replaces *text. False (and *text
  // unchanged) for an invalid format or when allocation failed.
  static bool Format(BSTR* text, const OLECHAR* format, ...);
};

// Same as CcBstr::Format.
bool CcBstrFormat(BSTR* text, const OLECHAR* format, ...);

CV_END_EXPORTS
