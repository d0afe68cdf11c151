#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// A value of any scalar type, written as its type plus a number or a text (CY: the amount, DECIMAL: text).
struct Val {
  VARTYPE vt;
  double num = 0;
  const char16_t* text = nullptr;
  bool rawBool = false;  // VT_BOOL: num is the field's bits rather than true/false
};
Val Of(VARTYPE vt, double num) { return {vt, num, nullptr}; }
Val Str(const char16_t* text) { return {VT_BSTR, 0, text}; }
Val Dec(const char16_t* text) { return {VT_DECIMAL, 0, text}; }
Val BoolBits(SHORT bits) { return {VT_BOOL, double(bits), nullptr, true}; }
const Val kEmpty{VT_EMPTY}, kNull{VT_NULL};
constexpr LCID kEnUs = 0x0409, kDeDe = 0x0407, kFrFr = 0x040C;

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : u""; }

VARIANT Make(const Val& v) {
  VARIANT out{};  // zeroed: an interface type without a value holds null
  VariantInit(&out);
  out.vt = v.vt;
  switch (v.vt) {
    case VT_I1: out.cVal = CHAR(v.num); break;
    case VT_UI1: out.bVal = BYTE(v.num); break;
    case VT_I2: out.iVal = SHORT(v.num); break;
    case VT_UI2: out.uiVal = USHORT(v.num); break;
    case VT_I4: case VT_INT: case VT_ERROR: out.lVal = LONG(v.num); break;
    case VT_UI4: case VT_UINT: out.ulVal = ULONG(v.num); break;
    case VT_I8: out.llVal = LONGLONG(v.num); break;
    case VT_UI8: out.ullVal = ULONGLONG(v.num); break;
    case VT_R4: out.fltVal = FLOAT(v.num); break;
    case VT_R8: out.dblVal = v.num; break;
    case VT_DATE: out.date = v.num; break;
    case VT_BOOL: out.boolVal = v.rawBool ? SHORT(v.num) : v.num ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_CY: out.cyVal.int64 = std::llround(v.num * 10000); break;
    case VT_BSTR: out.bstrVal = SysAllocString(v.text); break;
    case VT_DECIMAL: {
      VARIANT text;
      text.vt = VT_BSTR;
      text.bstrVal = SysAllocString(v.text);
      EXPECT_EQ(VariantChangeTypeEx(&out, &text, kEnUs, 0, VT_DECIMAL), S_OK);
      VariantClear(&text);
      break;
    }
    default: break;
  }
  return out;
}

LONGLONG FieldOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_BOOL: return v.boolVal;
    case VT_ERROR: return v.scode;
    case VT_CY: return v.cyVal.int64;
    case VT_I8: case VT_UI8: return v.llVal;
    default: return 0;
  }
}

// Compares through the value's text for DECIMAL, by field otherwise.
void ExpectSame(const VARIANT& got, const Val& want) {
  ASSERT_EQ(got.vt, want.vt);
  switch (want.vt) {
    case VT_BSTR: EXPECT_EQ(Text(got.bstrVal), want.text); break;
    case VT_R4: EXPECT_EQ(got.fltVal, FLOAT(want.num)); break;
    case VT_R8: EXPECT_EQ(got.dblVal, want.num); break;
    case VT_DATE: EXPECT_DOUBLE_EQ(got.date, want.num); break;
    case VT_DECIMAL: {
      BSTR s = nullptr;
      VarBstrFromDec(&got.decVal, kEnUs, 0, &s);
      EXPECT_EQ(Text(s), want.text);
      SysFreeString(s);
      break;
    }
    default: {
      VARIANT expected = Make(want);
      EXPECT_EQ(FieldOf(got), FieldOf(expected));
    }
  }
}

struct Case {
  Val from;
  VARTYPE to;
  HRESULT hr;
  Val want = kEmpty;
  USHORT flags = 0;
};

void RunCases(const Case* cases, size_t n, LCID lcid = kEnUs) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i << ": vt " << c.from.vt << " -> " << c.to);
    VARIANT src = Make(c.from), dest;
    VariantInit(&dest);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &src, lcid, c.flags, c.to), c.hr);
    if (c.hr == S_OK) ExpectSame(dest, c.want);
    else EXPECT_EQ(dest.vt, VT_EMPTY);  // untouched on failure
    VariantClear(&src);
    VariantClear(&dest);
  }
}

}  // namespace

TEST(VariantChangeType, NumbersByValueWithBankersRounding) {
  const Case cases[] = {
      {Of(VT_R8, 2.5), VT_I4, S_OK, Of(VT_I4, 2)},
      {Of(VT_R8, 3.5), VT_I4, S_OK, Of(VT_I4, 4)},
      {Of(VT_R8, -2.5), VT_I4, S_OK, Of(VT_I4, -2)},
      {Of(VT_R8, -3.5), VT_I2, S_OK, Of(VT_I2, -4)},
      {Of(VT_R8, 2.5000001), VT_I4, S_OK, Of(VT_I4, 3)},
      {Of(VT_R4, 0.5), VT_UI1, S_OK, Of(VT_UI1, 0)},
      {Of(VT_CY, 2.5), VT_I4, S_OK, Of(VT_I4, 2)},
      {Of(VT_CY, 3.5), VT_I4, S_OK, Of(VT_I4, 4)},
      {Of(VT_R8, 2147483647.4), VT_I4, S_OK, Of(VT_I4, 2147483647)},
      {Of(VT_R8, 2147483647.5), VT_I4, DISP_E_OVERFLOW},
      {Of(VT_R8, 1e10), VT_I4, DISP_E_OVERFLOW},
      {Of(VT_I4, 255), VT_UI1, S_OK, Of(VT_UI1, 255)},
      {Of(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW},
      {Of(VT_I4, -1), VT_UI2, DISP_E_OVERFLOW},
      {Of(VT_I4, -129), VT_I1, DISP_E_OVERFLOW},
      {Of(VT_I8, 4294967296.0), VT_UI4, DISP_E_OVERFLOW},
      {Of(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW},
      {Of(VT_R8, 1.25), VT_CY, S_OK, Of(VT_CY, 1.25)},
      {Of(VT_R8, 1e16), VT_CY, DISP_E_OVERFLOW},
      {Of(VT_I4, -7), VT_R8, S_OK, Of(VT_R8, -7)},
      {Of(VT_CY, 1.5), VT_R8, S_OK, Of(VT_R8, 1.5)},
      {Of(VT_R8, 1.5), VT_DECIMAL, S_OK, Dec(u"1.5")},
      {Of(VT_R8, 0.1), VT_DECIMAL, S_OK, Dec(u"0.1")},
      {Of(VT_CY, -12.25), VT_DECIMAL, S_OK, Dec(u"-12.25")},
      {Dec(u"2.5"), VT_I4, S_OK, Of(VT_I4, 2)},
      {Dec(u"-0.0001"), VT_CY, S_OK, Of(VT_CY, -0.0001)},
      {Of(VT_DATE, 1.75), VT_R8, S_OK, Of(VT_R8, 1.75)},
      {Of(VT_R8, -1.25), VT_DATE, S_OK, Of(VT_DATE, -1.25)},
      {Of(VT_R8, 3e6), VT_DATE, DISP_E_OVERFLOW},
      {kEmpty, VT_I4, S_OK, Of(VT_I4, 0)},
      {kEmpty, VT_R8, S_OK, Of(VT_R8, 0)},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, Booleans) {
  const Case cases[] = {
      {Of(VT_I4, 5), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Of(VT_I4, 0), VT_BOOL, S_OK, Of(VT_BOOL, 0)},
      {Of(VT_R8, 0.1), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Of(VT_BOOL, 1), VT_I4, S_OK, Of(VT_I4, -1)},
      {Of(VT_BOOL, 1), VT_R8, S_OK, Of(VT_R8, -1)},
      {Of(VT_BOOL, 1), VT_BSTR, S_OK, Str(u"-1")},
      {Of(VT_BOOL, 0), VT_BSTR, S_OK, Str(u"0")},
      {Of(VT_BOOL, 1), VT_BSTR, S_OK, Str(u"True"), VARIANT_ALPHABOOL},
      {Of(VT_BOOL, 0), VT_BSTR, S_OK, Str(u"False"), VARIANT_ALPHABOOL},
      {Str(u"True"), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Str(u" fAlSe "), VT_BOOL, S_OK, Of(VT_BOOL, 0)},
      {Str(u"2"), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH},
      {kEmpty, VT_BOOL, S_OK, Of(VT_BOOL, 0)},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, NumbersToText) {
  const Case cases[] = {
      {Of(VT_I4, -42), VT_BSTR, S_OK, Str(u"-42")},
      {Of(VT_UI8, 1e15), VT_BSTR, S_OK, Str(u"1000000000000000")},
      {Of(VT_R8, 1.5), VT_BSTR, S_OK, Str(u"1.5")},
      {Of(VT_R8, 0.1 + 0.2), VT_BSTR, S_OK, Str(u"0.3")},
      {Of(VT_R8, 1.0 / 3), VT_BSTR, S_OK, Str(u"0.333333333333333")},
      {Of(VT_R8, -2.0 / 3), VT_BSTR, S_OK, Str(u"-0.666666666666667")},
      {Of(VT_R8, 123456789012345), VT_BSTR, S_OK, Str(u"123456789012345")},
      {Of(VT_R8, 1234567890123456), VT_BSTR, S_OK, Str(u"1.23456789012346E+15")},
      {Of(VT_R8, 1e20), VT_BSTR, S_OK, Str(u"1E+20")},
      {Of(VT_R8, 1.5e-10), VT_BSTR, S_OK, Str(u"1.5E-10")},
      {Of(VT_R8, 0.001), VT_BSTR, S_OK, Str(u"0.001")},
      {Of(VT_R8, 0), VT_BSTR, S_OK, Str(u"0")},
      {Of(VT_R4, 3.14159265), VT_BSTR, S_OK, Str(u"3.141593")},
      {Of(VT_R4, 0.1), VT_BSTR, S_OK, Str(u"0.1")},
      {Of(VT_CY, 1.5), VT_BSTR, S_OK, Str(u"1.5")},
      {Of(VT_CY, -1.2345), VT_BSTR, S_OK, Str(u"-1.2345")},
      {Of(VT_CY, 100), VT_BSTR, S_OK, Str(u"100")},
      {kEmpty, VT_BSTR, S_OK, Str(u"")},
      {kNull, VT_BSTR, DISP_E_TYPEMISMATCH},
      {Of(VT_ERROR, DISP_E_PARAMNOTFOUND), VT_BSTR, DISP_E_TYPEMISMATCH},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, TextToNumbers) {
  const Case cases[] = {
      {Str(u" 12 "), VT_I4, S_OK, Of(VT_I4, 12)},
      {Str(u"+7"), VT_I2, S_OK, Of(VT_I2, 7)},
      {Str(u"-1,234.5"), VT_R8, S_OK, Of(VT_R8, -1234.5)},
      {Str(u"1.5E3"), VT_I4, S_OK, Of(VT_I4, 1500)},
      {Str(u"25e-1"), VT_I4, S_OK, Of(VT_I4, 2)},
      {Str(u"2.5"), VT_I4, S_OK, Of(VT_I4, 2)},
      {Str(u"3.5"), VT_I4, S_OK, Of(VT_I4, 4)},
      {Str(u"&HFF"), VT_I4, S_OK, Of(VT_I4, 255)},
      {Str(u"&o17"), VT_I4, S_OK, Of(VT_I4, 15)},
      {Str(u"0.1"), VT_R8, S_OK, Of(VT_R8, 0.1)},
      {Str(u"1.23456"), VT_CY, S_OK, Of(VT_CY, 1.2346)},
      {Str(u"0.00005"), VT_CY, S_OK, Of(VT_CY, 0)},
      {Str(u"0.00015"), VT_CY, S_OK, Of(VT_CY, 0.0002)},
      {Str(u"123.4500"), VT_DECIMAL, S_OK, Dec(u"123.45")},
      {Str(u"-79228162514264337593543950335"), VT_DECIMAL, S_OK, Dec(u"-79228162514264337593543950335")},
      {Str(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW},
      {Str(u"99999999999"), VT_I4, DISP_E_OVERFLOW},
      {Str(u"300"), VT_UI1, DISP_E_OVERFLOW},
      {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW},
      {Str(u""), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"12abc"), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"1e"), VT_R8, DISP_E_TYPEMISMATCH},
      {Str(u"&H"), VT_I4, DISP_E_TYPEMISMATCH},
      {Str(u"."), VT_R8, DISP_E_TYPEMISMATCH},
      {kNull, VT_I4, DISP_E_TYPEMISMATCH},
      {kEmpty, VT_NULL, S_OK, kNull},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, DatesAndText) {
  const Case cases[] = {
      {Of(VT_DATE, 0), VT_BSTR, S_OK, Str(u"12:00:00 AM")},
      {Of(VT_DATE, 0.5), VT_BSTR, S_OK, Str(u"12:00:00 PM")},
      {Of(VT_DATE, 1), VT_BSTR, S_OK, Str(u"12/31/1899")},
      {Of(VT_DATE, 36526), VT_BSTR, S_OK, Str(u"1/1/2000")},
      {Of(VT_DATE, 36526.75), VT_BSTR, S_OK, Str(u"1/1/2000 6:00:00 PM")},
      {Of(VT_DATE, -1.25), VT_BSTR, S_OK, Str(u"12/29/1899 6:00:00 AM")},
      {Str(u"1/1/2000"), VT_DATE, S_OK, Of(VT_DATE, 36526)},
      {Str(u"2000-01-01"), VT_DATE, S_OK, Of(VT_DATE, 36526)},
      {Str(u" 1/1/2000 6:00 PM "), VT_DATE, S_OK, Of(VT_DATE, 36526.75)},
      {Str(u"1-1-00"), VT_DATE, S_OK, Of(VT_DATE, 36526)},
      {Str(u"12.31.29"), VT_DATE, S_OK, Of(VT_DATE, 45089.0 / 86400)},  // en-US: "." separates a time's parts
      {Str(u"1/1/30"), VT_DATE, S_OK, Of(VT_DATE, 10959)},
      {Str(u"January 1, 2000"), VT_DATE, S_OK, Of(VT_DATE, 36526)},
      {Str(u"Sat 1 jan 2000 18:00:00"), VT_DATE, S_OK, Of(VT_DATE, 36526.75)},
      {Str(u"18:00"), VT_DATE, S_OK, Of(VT_DATE, 0.75)},
      {Str(u"12:00:30 AM"), VT_DATE, S_OK, Of(VT_DATE, 30.0 / 86400)},
      {Str(u"2/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"25:00"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"noon"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u""), VT_DATE, DISP_E_TYPEMISMATCH},
  };
  RunCases(cases, std::size(cases));
}

// Text the platform reads as a time, swaps into a valid date, or refuses although it holds numbers.
TEST(VariantChangeType, DatesFromTextTimesSwapsAndRefusals) {
  constexpr double kMinute = 1.0 / 1440;
  const Case cases[] = {
      {Str(u"2.5"), VT_DATE, S_OK, Of(VT_DATE, 125 * kMinute)},  // "." separates time parts in en-US
      {Str(u"23.59"), VT_DATE, S_OK, Of(VT_DATE, 1439 * kMinute)},
      {Str(u"1 am"), VT_DATE, S_OK, Of(VT_DATE, 60 * kMinute)},
      {Str(u"1/1/2000 6 PM"), VT_DATE, S_OK, Of(VT_DATE, 36526.75)},
      {Str(u"12 AM"), VT_DATE, S_OK, Of(VT_DATE, 0)},
      {Str(u"13:00 PM"), VT_DATE, S_OK, Of(VT_DATE, 780 * kMinute)},
      {Str(u"13-1-1970"), VT_DATE, S_OK, Of(VT_DATE, 25581)},  // month 13 cannot be: day and month swap
      {Str(u"13/1/1970 12:00"), VT_DATE, S_OK, Of(VT_DATE, 25581.5)},
      {Str(u"-1.1"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"1.5 2"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"13-13-1970"), VT_DATE, DISP_E_TYPEMISMATCH},
      {Str(u"2.60"), VT_DATE, DISP_E_TYPEMISMATCH},
  };
  RunCases(cases, std::size(cases));
}

// The date grammar: one time (h:mm[:ss], h.mm[.ss] where the locale's dates do not use ".", or an hour with
// AM/PM, AM/PM right after it) before or after the date, never inside it; a date of two or three numbers or a
// month name; nothing trailing but blanks. Anything else is refused, however many numbers it holds.
TEST(VariantChangeType, DatesFromTextRefuseWhatTheGrammarDoesNotAdmit) {
  const char16_t* const refused[] = {
      u"1.1-",  u"0.",      u"1 2 am 3",   u"1 2.3 4",  u"1.2 3 am 4", u"1.2.3 4.5", u"1 2 3.4 5",
      u"1 2 am", u"1 am 2", u"1.2.3 4",    u"1 2.3.4",  u"1.2 3.4",    u"1.2.3.4",   u"1 2 3 4",
      u"1 am 2 3.4", u"1.2 3 4 am", u"1.2 3 4.5", u"1 2 3 4 5", u"0.60", u"24.00", u"2 32 3",
      u"32 49", u"0 49", u"0", u"1", u"1/1/2000,", u"1:", u"am 1/1/2000",
  };
  for (const char16_t* text : refused) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    DATE d = 0;
    EXPECT_EQ(VarDateFromStr(text, kEnUs, 0, &d), DISP_E_TYPEMISMATCH);
  }
}

// Partial dates and times around them as the platform reads them in en-US: two numbers are month and day of this
// year in the locale's order, else day and month, else month and year; three numbers go in the locale's order,
// else year first, else the other order of day and month; a time may stand before the date.
TEST(VariantChangeType, DatesFromTextPartialDatesAndTimesAroundThem) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const WORD year = WORD(local.tm_year + 1900);
  auto thisYear = [year](WORD month, WORD day, double time) {
    SYSTEMTIME st{year, month, 0, day, 0, 0, 0, 0};
    DATE d = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &d));
    return d + time;
  };
  constexpr double kMinute = 1.0 / 1440, kSecond = 1.0 / 86400;
  struct Case {
    const char16_t* text;
    DATE date;
  } cases[] = {
      {u"1 2", thisYear(1, 2, 0)},
      {u"2 1", thisYear(2, 1, 0)},
      {u"14 1", thisYear(1, 14, 0)},
      {u"1 14", thisYear(1, 14, 0)},
      {u"30 2", 10990},  // no 30 February: February 1930
      {u"2 30", 10990},
      {u"Jan 35", 12785},
      {u"35 Jan", 12785},
      {u"1 2 3", 37623},
      {u"14 2 3", 41673},  // not month 14: 3 February 2014
      {u"2 14 3", 37666},
      {u"2 3 14", 41673},
      {u"32 2 3", 11722},
      {u"2 3 32", 11722},
      {u"1.5.2", 65 * kMinute + 2 * kSecond},
      {u"3 am 1 2", thisYear(1, 2, 3.0 / 24)},
      {u"1 2 3 am", thisYear(1, 2, 3.0 / 24)},
      {u"1.2 3 4", thisYear(3, 4, 62 * kMinute)},
      {u"3 4 1.2", thisYear(3, 4, 62 * kMinute)},
      {u"1.2.3 4 5", thisYear(4, 5, 62 * kMinute + 3 * kSecond)},
      {u"1.2 3 4 5", 38415 + 62 * kMinute},
      {u"1 2 3 4.5", 37623 + 245 * kMinute},
      {u"00:00 pm", 0.5},
      {u"13:00 AM", 13.0 / 24},
      {u"2 January, 1970", 25570},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    DATE d = -1;
    ASSERT_EQ(VarDateFromStr(c.text, kEnUs, 0, &d), S_OK);
    EXPECT_NEAR(d, c.date, 1e-9);
  }
}

// The locale's date order and separators decide: in German "." separates the date's parts.
TEST(VariantChangeType, DatesFromTextInTheLocalesOrder) {
  const Case cases[] = {
      {Str(u"02.01.1970"), VT_DATE, S_OK, Of(VT_DATE, 25570)},
      {Str(u"2.1.1970 12:00"), VT_DATE, S_OK, Of(VT_DATE, 25570.5)},
      {Str(u"13.01.1970"), VT_DATE, S_OK, Of(VT_DATE, 25581)},
      {Str(u"02.13.1970"), VT_DATE, S_OK, Of(VT_DATE, 25612)},  // no month 13: the other order
      {Str(u"1970-01-02"), VT_DATE, S_OK, Of(VT_DATE, 25570)},
  };
  RunCases(cases, std::size(cases), kDeDe);
  DATE german = 0, american = 0;  // "." is a date separator in German, so "2.5" is 2 May, not 02:05
  ASSERT_EQ(VarDateFromStr(u"2.5", kDeDe, 0, &german), S_OK);
  ASSERT_EQ(VarDateFromStr(u"5/2", kEnUs, 0, &american), S_OK);
  EXPECT_EQ(german, american);
}

TEST(VariantChangeType, LocaleSeparatorsAndDateOrder) {
  const Case cases[] = {
      {Str(u"1.234,5"), VT_R8, S_OK, Of(VT_R8, 1234.5)},
      {Of(VT_R8, -1.5), VT_BSTR, S_OK, Str(u"-1,5")},
      {Of(VT_CY, 2.25), VT_BSTR, S_OK, Str(u"2,25")},
      {Str(u"31.12.1999"), VT_DATE, S_OK, Of(VT_DATE, 36525)},
      {Of(VT_DATE, 36525.5), VT_BSTR, S_OK, Str(u"31.12.1999 12:00:00")},
  };
  RunCases(cases, std::size(cases), kDeDe);
}

// The user's default locale is $LANG as it stands at each conversion, also when it changes between two
// conversions on one thread (each asked twice, so that an answer kept from before would show).
TEST(VariantChangeType, TheUsersLocaleFollowsLangFromConversionToConversion) {
  const char* before = std::getenv("LANG");
  const std::string saved = before ? before : "";
  struct Case {
    const char* lang;
    const char16_t* text;  // of -1.5
  } cases[] = {{"de_DE.UTF-8", u"-1,5"}, {"en_US.UTF-8", u"-1.5"}, {"de_DE.UTF-8", u"-1,5"}, {"C", u"-1.5"},
               {"fr_FR.UTF-8", u"-1,5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    for (int twice = 0; twice < 2; ++twice) {
      BSTR s = nullptr;
      ASSERT_EQ(VarBstrFromR8(-1.5, LOCALE_USER_DEFAULT, 0, &s), S_OK);
      EXPECT_EQ(Text(s), c.text);
      SysFreeString(s);
      DOUBLE back = 0;
      EXPECT_EQ(VarR8FromStr(c.text, LOCALE_USER_DEFAULT, 0, &back), S_OK);
      EXPECT_EQ(back, -1.5);
    }
  }
  if (before) setenv("LANG", saved.c_str(), 1);
  else unsetenv("LANG");
}

TEST(VariantChangeType, DateTextFlagsForceOnePart) {
  struct Case {
    DATE date;
    ULONG flags;
    const char16_t* text;
  } cases[] = {
      {36526.75, VAR_DATEVALUEONLY, u"1/1/2000"},
      {36526.0, VAR_TIMEVALUEONLY, u"12:00:00 AM"},
      {0.25, VAR_DATEVALUEONLY, u"12/30/1899"},
      {36526.0 + 59.6 / 86400, 0, u"1/1/2000 12:01:00 AM"},  // rounded to the second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    BSTR s = nullptr;
    ASSERT_EQ(VarBstrFromDate(c.date, kEnUs, c.flags, &s), S_OK);
    EXPECT_EQ(Text(s), c.text);
    SysFreeString(s);
  }
  DATE d = 0;
  EXPECT_EQ(VarDateFromStr(u"1/1/2000 6:00 PM", kEnUs, VAR_TIMEVALUEONLY, &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.75);
  EXPECT_EQ(VarDateFromStr(u"1/1/2000 6:00 PM", kEnUs, VAR_DATEVALUEONLY, &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 36526);
}

TEST(VariantChangeType, SystemTimeRules) {
  struct Case {
    SYSTEMTIME st;
    INT ok;
    DATE date;
  } cases[] = {
      {{2000, 1, 0, 1, 18, 0, 0, 999}, TRUE, 36526.75},  // milliseconds ignored
      {{1899, 12, 0, 29, 6, 0, 0, 0}, TRUE, -1.25},
      {{100, 1, 0, 1, 0, 0, 0, 0}, TRUE, -657434},
      {{2001, 2, 0, 29, 0, 0, 0, 0}, FALSE, 0},
      {{2000, 13, 0, 1, 0, 0, 0, 0}, FALSE, 0},
      {{2000, 1, 0, 1, 24, 0, 0, 0}, FALSE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    SYSTEMTIME st = c.st;
    DATE d = 0;
    ASSERT_EQ(SystemTimeToVariantTime(&st, &d), c.ok);
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(d, c.date);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMilliseconds, 0);
  }
  SYSTEMTIME st{};
  ASSERT_TRUE(VariantTimeToSystemTime(36526.0 + 86399.6 / 86400, &st));  // rounds into the next day
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wDayOfWeek, 0);  // 2000-01-02 was a Sunday
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
}

// Two-digit years fall in 1930-2029 and day 0 is the last day of the month before.
TEST(VariantChangeType, SystemTimeTwoDigitYearsAndDayZero) {
  struct Case {
    SYSTEMTIME st;
    INT ok;
    DATE date;
  } cases[] = {
      {{29, 1, 0, 1, 0, 0, 0, 0}, TRUE, 47119},
      {{0, 1, 0, 1, 0, 0, 0, 0}, TRUE, 36526},
      {{30, 1, 0, 1, 0, 0, 0, 0}, TRUE, 10959},
      {{99, 12, 0, 31, 0, 0, 0, 0}, TRUE, 36525},
      {{2000, 3, 0, 0, 12, 0, 0, 0}, TRUE, 36585.5},
      {{2000, 1, 0, 0, 0, 0, 0, 0}, TRUE, 36525},
      {{100, 1, 0, 0, 0, 0, 0, 0}, FALSE, 0},  // the last day of year 99 is before the first DATE
      {{2000, 0, 0, 0, 0, 0, 0, 0}, FALSE, 0},
      {{2000, 2, 0, 30, 0, 0, 0, 0}, FALSE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay);
    SYSTEMTIME st = c.st;
    DATE d = -1;
    ASSERT_EQ(SystemTimeToVariantTime(&st, &d), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d, c.date);
    }
  }
}

TEST(VariantChangeType, NumbersByTheSourcesOwnValue) {
  const Case cases[] = {
      {Of(VT_R4, 0.6), VT_DECIMAL, S_OK, Dec(u"0.6")},  // the float's shown digits
      {Of(VT_R4, 1.0f / 3), VT_DECIMAL, S_OK, Dec(u"0.3333333")},
      {Of(VT_R4, 3e10), VT_DECIMAL, S_OK, Dec(u"30000000000")},
      {Of(VT_I1, -1), VT_UI1, S_OK, Of(VT_UI1, 255)},  // same width: the bits are kept
      {Of(VT_I1, -128), VT_UI1, S_OK, Of(VT_UI1, 128)},
      {Of(VT_BOOL, 1), VT_UI1, S_OK, Of(VT_UI1, 255)},
      {Of(VT_BOOL, 1), VT_UI2, S_OK, Of(VT_UI2, 65535)},
      {Of(VT_BOOL, 1), VT_UI4, S_OK, Of(VT_UI4, 4294967295.0)},
      {BoolBits(1), VT_I1, S_OK, Of(VT_I1, 1)},  // by the field's value, not normalised to -1
      {BoolBits(1), VT_CY, S_OK, Of(VT_CY, 1)},
      {BoolBits(1), VT_R8, S_OK, Of(VT_R8, 1)},
      {Of(VT_I1, -1), VT_UI2, DISP_E_OVERFLOW},
      {Of(VT_I2, -1), VT_UI1, DISP_E_OVERFLOW},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, NumbersToEmptyNullNot) {
  const Case cases[] = {
      {Of(VT_I4, 5), VT_EMPTY, S_OK, kEmpty},
      {Of(VT_R8, 2.5), VT_EMPTY, S_OK, kEmpty},
      {Of(VT_CY, 1), VT_EMPTY, S_OK, kEmpty},
      {Of(VT_BOOL, 1), VT_EMPTY, S_OK, kEmpty},
      {Dec(u"1.5"), VT_EMPTY, S_OK, kEmpty},
      {kNull, VT_EMPTY, DISP_E_TYPEMISMATCH},
      {kEmpty, VT_EMPTY, S_OK, kEmpty},
  };
  RunCases(cases, std::size(cases));
}

// Between a signed and an unsigned integer of the same width the bits are kept, both ways; every other pair of
// integers converts by value and overflows out of range.
TEST(VariantChangeType, SameWidthIntegersKeepTheirBits) {
  const Case cases[] = {
      {Of(VT_UI1, 255), VT_I1, S_OK, Of(VT_I1, -1)},
      {Of(VT_I1, -1), VT_UI1, S_OK, Of(VT_UI1, 255)},
      {Of(VT_I2, -1), VT_UI2, S_OK, Of(VT_UI2, 65535)},
      {Of(VT_UI2, 65535), VT_I2, S_OK, Of(VT_I2, -1)},
      {Of(VT_UI2, 32768), VT_I2, S_OK, Of(VT_I2, -32768)},
      {Of(VT_I4, -1), VT_UI4, S_OK, Of(VT_UI4, 4294967295.0)},
      {Of(VT_UI4, 4294967295.0), VT_I4, S_OK, Of(VT_I4, -1)},
      {Of(VT_UINT, 4294967295.0), VT_I4, S_OK, Of(VT_I4, -1)},
      {Of(VT_INT, -1), VT_UINT, S_OK, Of(VT_UINT, 4294967295.0)},
      {Of(VT_I4, -2), VT_UINT, S_OK, Of(VT_UINT, 4294967294.0)},
      {Of(VT_UI4, 2147483648.0), VT_INT, S_OK, Of(VT_INT, -2147483648.0)},
      {Of(VT_I8, -9223372036854775808.0), VT_UI8, S_OK, Of(VT_UI8, 9223372036854775808.0)},
      {Of(VT_UI8, 9223372036854775808.0), VT_I8, S_OK, Of(VT_I8, -9223372036854775808.0)},
      {Of(VT_UI2, 65535), VT_I1, DISP_E_OVERFLOW},  // other widths: by value
      {Of(VT_UI4, 4294967295.0), VT_I2, DISP_E_OVERFLOW},
      {Of(VT_UI1, 255), VT_I2, S_OK, Of(VT_I2, 255)},
      {Of(VT_I1, -1), VT_I4, S_OK, Of(VT_I4, -1)},
      {Of(VT_I4, -1), VT_UI8, DISP_E_OVERFLOW},
      {Of(VT_UI8, 4294967296.0), VT_UI4, DISP_E_OVERFLOW},
      {Of(VT_INT, -1), VT_I4, S_OK, Of(VT_I4, -1)},  // same signedness: by value
  };
  RunCases(cases, std::size(cases));
}

// A BOOL becomes DECIMAL by the value its field holds, as it becomes any other number: a BOOL holding 1 gives
// 1, not -1.
TEST(VariantChangeType, BoolToDecimalKeepsTheFieldsValue) {
  const Case cases[] = {
      {BoolBits(5), VT_DECIMAL, S_OK, Dec(u"5")},
      {BoolBits(1), VT_DECIMAL, S_OK, Dec(u"1")},
      {BoolBits(-2), VT_DECIMAL, S_OK, Dec(u"-2")},
      {Of(VT_BOOL, 1), VT_DECIMAL, S_OK, Dec(u"-1")},
      {BoolBits(0), VT_DECIMAL, S_OK, Dec(u"0")},
  };
  RunCases(cases, std::size(cases));
}

// A number or a plain interface becomes VT_NULL or VT_EMPTY without complaint; a dispatch interface never becomes
// VT_NULL.
TEST(VariantChangeType, NumbersToNullAndInterfacesToEmpty) {
  const Case cases[] = {
      {Of(VT_I4, 5), VT_NULL, S_OK, kNull},
      {Of(VT_UI1, 7), VT_NULL, S_OK, kNull},
      {Of(VT_R8, 2.5), VT_NULL, S_OK, kNull},
      {Of(VT_CY, 1), VT_NULL, S_OK, kNull},
      {Dec(u"1.5"), VT_NULL, S_OK, kNull},
      {Of(VT_BOOL, 1), VT_NULL, S_OK, kNull},
      {Of(VT_DATE, 1), VT_NULL, S_OK, kNull},
      {Of(VT_UNKNOWN, 0), VT_EMPTY, S_OK, kEmpty},
      {kNull, VT_EMPTY, DISP_E_TYPEMISMATCH},
      {Of(VT_UNKNOWN, 0), VT_NULL, S_OK, kNull},
      {Of(VT_DISPATCH, 0), VT_NULL, DISP_E_TYPEMISMATCH},
  };
  RunCases(cases, std::size(cases));
}

TEST(VariantChangeType, BooleanWordsOfTheLocale) {
  const Case english[] = {
      {Str(u"#TRUE#"), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Str(u"#FALSE#"), VT_BOOL, S_OK, Of(VT_BOOL, 0)},
      {Str(u"#true#"), VT_BOOL, S_OK, Of(VT_BOOL, 1)},
      {Str(u"#TRUE"), VT_BOOL, DISP_E_TYPEMISMATCH},
  };
  RunCases(english, std::size(english));
  const Case french[] = {
      {Str(u"Vrai"), VT_BOOL, S_OK, Of(VT_BOOL, 1), VARIANT_LOCALBOOL},
      {Str(u"FAUX"), VT_BOOL, S_OK, Of(VT_BOOL, 0), VARIANT_LOCALBOOL},
      {Str(u"vrai"), VT_BOOL, S_OK, Of(VT_BOOL, 1), VARIANT_LOCALBOOL},
      {Str(u"True"), VT_BOOL, S_OK, Of(VT_BOOL, 1), VARIANT_LOCALBOOL},
      {Of(VT_BOOL, 1), VT_BSTR, S_OK, Str(u"Vrai"), VARIANT_LOCALBOOL},
      {Of(VT_BOOL, 0), VT_BSTR, S_OK, Str(u"Faux"), VARIANT_LOCALBOOL},
      {Of(VT_BOOL, 1), VT_BSTR, S_OK, Str(u"True"), VARIANT_ALPHABOOL},
  };
  RunCases(french, std::size(french), kFrFr);
  BSTR s = nullptr;
  ASSERT_EQ(VarBstrFromBool(VARIANT_FALSE, kFrFr, VAR_LOCALBOOL, &s), S_OK);
  EXPECT_EQ(Text(s), u"Faux");
  SysFreeString(s);
}

TEST(VariantChangeType, ReferencesArraysAndInPlace) {
  LONG seven = 7;
  VARIANT ref, dest;
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &seven;
  VariantInit(&dest);
  ASSERT_EQ(VariantChangeType(&dest, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(dest.bstrVal), u"7");
  ASSERT_EQ(VariantChangeType(&dest, &dest, 0, VT_I4), S_OK);  // in place: the string is freed
  EXPECT_EQ(dest.vt, VT_I4);
  EXPECT_EQ(dest.lVal, 7);
  ASSERT_EQ(VariantChangeType(&dest, &ref, 0, VT_I4), S_OK);  // BYREF stripped
  EXPECT_EQ(dest.vt, VT_I4);

  VARIANT bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  BSTR raw = SysAllocStringByteLen("hi", 2);
  ASSERT_EQ(VectorFromBstr(raw, &bytes.parray), S_OK);
  ASSERT_EQ(VariantChangeType(&dest, &bytes, 0, VT_BSTR), S_OK);
  EXPECT_EQ(SysStringByteLen(dest.bstrVal), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.bstrVal), 2), "hi");
  VariantClear(&bytes);

  VARIANT ints;
  ints.vt = VT_ARRAY | VT_I4;
  ints.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  EXPECT_EQ(VariantChangeType(&dest, &ints, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(dest.vt, VT_BSTR);  // kept on failure
  VariantClear(&ints);
  VariantClear(&dest);
  SysFreeString(raw);
}
