// Null-safe comparisons of texts. Each returns -1, 0 or 1.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

// The same pointer 0; null before everything else, empty before any non-empty text. A locale other than
// LOCALE_INVARIANT compares linguistically (CompareStringW with the low byte of flags; a failed call counts
// as less); LOCALE_INVARIANT with a non-zero flag byte compares ordinally without case, with no flags by
// UTF-16 units.
int CcCompareString(const char16_t* left, const char16_t* right, LCID locale = LOCALE_INVARIANT, DWORD flags = 0);
// The same pointer 0; null left -1, null right 1; otherwise VarBstrCmp in the user's locale, no flags.
int CcCompareBstr(BSTR left, BSTR right);

// Comparison functions for qsort over arrays of text pointers: ascending or descending, by UTF-16 units or
// ordinally without case.
int CcQsortCompareAscending(const void* left, const void* right);
int CcQsortCompareDescending(const void* left, const void* right);
int CcQsortCompareNoCaseAscending(const void* left, const void* right);
int CcQsortCompareNoCaseDescending(const void* left, const void* right);

CV_END_EXPORTS
