// Private to the automation value files of Com: the common numeric form used by VariantChangeType, VarCmp and
// the text conversions, the locale text rules, calendar arithmetic for DATE and the interface calls made on
// VARIANT contents. Nothing here is exported.
#pragma once

#include <Com/AutomationTypes.h>

#include "ValueLocale.h"

#include <string>

namespace cvvalue {

using u128 = unsigned __int128;

// A value on its way between two VARIANT types. "Exact" holds (-1)^neg * mant / 10^scale (integers, CY,
// DECIMAL, BOOL, numeric text); "real" holds a double (R4, R8, DATE, numeric text). Text sets both when it
// can, so each target takes the form that converts it without a second rounding.
struct Number {
  bool exactOk = false;
  bool neg = false;
  u128 mant = 0;
  int scale = 0;
  bool realOk = false;
  double real = 0;
  bool single = false;  // the real came from a VT_R4: it carries a float's precision only
};

Number ExactNumber(bool neg, u128 mant, int scale);
Number RealNumber(double value);

// Reads a numeric VARIANT (integers, R4, R8, CY, DATE, BOOL, DECIMAL, EMPTY as 0); false for any other type.
bool NumberFromVariant(const VARIANT& v, Number* out);
// Writes the number as type vt into out (previous contents ignored). DISP_E_OVERFLOW out of range,
// DISP_E_TYPEMISMATCH when vt is not numeric.
HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out);
bool IsNumericType(VARTYPE vt);  // the types NumberFromVariant reads, VT_EMPTY excluded
// The integer types the platform's VarCmp refuses to order although they convert like any number: I1, UI2,
// UI4, UI8 and UINT.
bool IsIntegerVarCmpRefuses(VARTYPE vt);
// The same for the right operand, where INT is refused as well.
bool IsIntegerVarCmpRefusesOnTheRight(VARTYPE vt);
// The numeric pairs that do not convert by value: between a signed and an unsigned integer of the same width,
// and from BOOL to UI1, UI2 and UI4, the source's bits are kept rather than overflow. True with out set for
// those pairs, false for any other (BOOL to DECIMAL among them: by the value the field holds, as to any number).
bool ConvertByOwnRule(const VARIANT& src, VARTYPE vt, VARIANT* out);

// Exact arithmetic shared by CY and DECIMAL.
u128 Pow10(int n);  // n in 0..38
// Rounds mant / 10^drop half to even (drop >= 0; drop > 38 gives 0).
u128 DropDigitsHalfEven(u128 mant, int drop);
double ExactToDouble(const Number& n);
// The decimal digits of an exact number with its point placed and trailing fractional zeros removed.
std::u16string ExactToText(const Number& n, char16_t decimalSeparator);
// The value rounded to its shown significant digits (15 for a double, 7 for a float), as the platform turns a
// real into DECIMAL.
Number DoubleToExact(double value, int significantDigits);
// An exact number from a DECIMAL; false for a scale above 28.
bool ExactFromDecimal(const DECIMAL& d, Number* out);
// DECIMAL from an exact number: scale at most 28, mantissa at most 96 bits (rounded half to even).
HRESULT ExactToDecimal(const Number& n, DECIMAL* out);


// Text -> number: blanks around, sign, thousands and decimal separators, exponent, "&H"/"&O" prefixes.
// DISP_E_TYPEMISMATCH for anything else (the empty text included).
HRESULT NumberFromText(const OLECHAR* text, LCID lcid, Number* out);
// Number -> text of a numeric VARIANT (not DATE, not BOOL): integers in decimal, R8 with 15 and R4 with 7
// significant digits, CY and DECIMAL without trailing zeros.
HRESULT TextFromNumericVariant(const VARIANT& v, LCID lcid, BSTR* out);
BSTR AllocText(const std::u16string& text);  // null when out of memory

// Calendar arithmetic of DATE (days since 1899-12-30, negative days keeping a positive time of day).
struct DateParts {
  int year, month, day, hour, minute, second, dayOfWeek;
};
bool IsValidDate(DATE d);  // years 100..9999
// Rounded to the second; false outside the valid range.
bool DateToParts(DATE d, DateParts* out);
// Checks the fields (years 100..9999); false when one is out of range.
bool PartsToDate(const DateParts& p, DATE* out);
int DaysInMonth(int year, int month);

// The types a VARIANT may carry: scalars alone, by reference or as arrays; VARIANT only by reference or as
// array elements; EMPTY and NULL only alone.
bool IsValidVariantType(VARTYPE vt);
// The value a BYREF variant points at, as a plain variant (shallow: nothing is copied or referenced).
// E_INVALIDARG for a null reference or a referenced VARIANT that is itself BYREF.
HRESULT ReferencedValue(const VARIANT& src, VARIANT* out);

// Interface calls on VARIANT contents; all accept null.
void AddRefObject(IUnknown* p);
void ReleaseObject(IUnknown* p);
// QueryInterface for IDispatch (toDispatch) or IUnknown; a null source gives null and S_OK, a refusal
// DISP_E_TYPEMISMATCH. The result carries its own reference.
HRESULT ConvertObject(IUnknown* p, bool toDispatch, IUnknown** out);
// Reads the default member (DISPID_VALUE, property get) into out (initialised by the callee).
HRESULT DefaultMemberValue(IDispatch* p, LCID lcid, VARIANT* out);

}  // namespace cvvalue
