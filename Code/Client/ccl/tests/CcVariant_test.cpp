#include <Ccl/ByteSize.h>
#include <Ccl/CcVariant.h>

#include <Base/Locale.h>
#include <Base/WideString.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

CcVariant I4(LONG value) {
  CcVariant v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

CcVariant Typed(VARTYPE type) {
  CcVariant v;
  v.vt = type;
  return v;
}

CcVariant Text(const char16_t* text) {
  CcVariant v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

CcVariant ByteArray(std::vector<BYTE> bytes) {
  CcVariant v;
  SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
  EXPECT_EQ(v.Create(VT_UI1, 1, &bound), S_OK);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
  SafeArrayUnaccessData(v.parray);
  return v;
}

std::u16string Shown(const CcVariant& v, DWORD flags = 0, CcTextOrId zero = nullptr, CcTextOrId null = nullptr) {
  CString text;
  v.FormatWithLocale(text, LOCALE_INVARIANT, flags, zero, null);
  return text.str();
}

std::u16string TimeSeparator() {
  char16_t separator[8] = {};
  GetLocaleInfoW(LOCALE_INVARIANT, LOCALE_STIME, separator, 8);
  return separator;
}

TEST(VariantFormat, NumbersAndTexts) {
  CcVariant i2 = Typed(VT_I2), i1 = Typed(VT_I1), ui1 = Typed(VT_UI1), ui4 = Typed(VT_UI4), r8 = Typed(VT_R8);
  i2.iVal = -1;
  i1.cVal = -2;
  ui1.bVal = 200;
  ui4.ulVal = 4000000000u;
  r8.dblVal = 1.5e20;
  struct Case {
    const CcVariant* value;
    DWORD flags;
    CcTextOrId zero, null;
    const char16_t* expected;
  } cases[] = {
      {&i2, 0, nullptr, nullptr, u"-1"},           {&i2, CC_VARFMT_UNSIGNED, nullptr, nullptr, u"65535"},
      {&i1, 0, nullptr, nullptr, u"-2"},           {&i1, CC_VARFMT_UNSIGNED, nullptr, nullptr, u"254"},
      {&ui1, 0, nullptr, nullptr, u"200"},          {&ui4, 0, nullptr, nullptr, u"4000000000"},
      {&r8, 0, nullptr, nullptr, u"1.5E+20"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(*c.value, c.flags, c.zero, c.null), c.expected);
  EXPECT_EQ(Shown(I4(-5)), u"-5");
  EXPECT_EQ(Shown(I4(-5), CC_VARFMT_UNSIGNED), u"4294967291");
  EXPECT_EQ(Shown(Text(u"")), u"");
  EXPECT_EQ(Shown(Text(u""), 0, u"(none)"), u"(none)");
  EXPECT_EQ(Shown(Text(u"x"), 0, u"(none)"), u"x");
  EXPECT_EQ(Shown(Typed(VT_NULL)), u"");
  EXPECT_EQ(Shown(Typed(VT_NULL), 0, nullptr, u"<null>"), u"<null>");
  EXPECT_EQ(Shown(Typed(VT_EMPTY)), u"");
  CcVariant b = Typed(VT_BOOL);
  b.boolVal = VARIANT_TRUE;
  EXPECT_EQ(Shown(b), u"True");
}

TEST(VariantFormat, TypesItCannotShow) {
  CString text;
  EXPECT_FALSE(Typed(VT_I8).FormatWithLocale(text, LOCALE_INVARIANT, 0, nullptr, nullptr));
  EXPECT_EQ(text.str(), u"???");
  EXPECT_FALSE(Typed(VT_UI8).FormatWithLocale(text, LOCALE_INVARIANT, 0, nullptr, nullptr));
  EXPECT_TRUE(Typed(VT_ERROR).FormatWithLocale(text, LOCALE_INVARIANT, 0, nullptr, nullptr));
  EXPECT_EQ(text.str(), u"");
}

TEST(VariantFormat, DatesAndDurations) {
  CcVariant d = Typed(VT_DATE);
  d.date = 0.0;
  for (DWORD flags : {0u, 1u, 8u, 9u}) EXPECT_EQ(Shown(d, flags), u"");
  std::u16string sep = TimeSeparator();
  struct Case {
    DATE days;
    std::u16string expected;
  } durations[] = {
      {1.5, u"36" + sep + u"0"},   {1.0 / 96, u"0" + sep + u"15"}, {-1.5, u"-36" + sep + u"0"},
      {0.5 / 1440 * 0.9999, u"0" + sep + u"0"}, {4e6, u""},
  };
  for (const Case& c : durations) {
    d.date = c.days;
    EXPECT_EQ(Shown(d, CC_VARFMT_DURATION), c.expected) << c.days;
  }
  d.date = 46089.5;  // 2026-03-08 12:00
  EXPECT_EQ(Shown(d, CC_VARFMT_DATE_AS_STORED), u"2026-03-08 12:00:00");
}

TEST(VariantFormat, ByteArraysAndByteSizes) {
  CcVariant bytes = ByteArray({'a', 'b', 'c', 'd'});
  EXPECT_EQ(Shown(bytes), u"[...]");
  CString text;
  bytes.FormatWithLocale(text, LOCALE_INVARIANT, CC_VARFMT_BYTES_AS_TEXT, nullptr, nullptr);
  EXPECT_EQ(text.GetLength(), 2);  // four bytes make two UTF-16 units
  CcVariant table;
  ASSERT_EQ(table.Create2D(VT_VARIANT, 1, 1), S_OK);
  EXPECT_EQ(Shown(table), u"[...]");
  EXPECT_EQ(Shown(I4(1536), CC_VARFMT_BYTE_SIZE), u"1.50 KB");
  EXPECT_EQ(Shown(I4(0), CC_VARFMT_BYTE_SIZE, u"empty"), u"empty");
  EXPECT_EQ(Shown(I4(1536), CC_VARFMT_BYTE_SIZE, nullptr, u"%s bytes"), u"1.50 KB (1,536 bytes)");
}

TEST(ByteSize, ShortAndExactTexts) {
  struct Case {
    LONGLONG bytes;
    const char16_t* expected;
  } cases[] = {
      {0, u"0 bytes"},          {1023, u"1023 bytes"},    {1024, u"1.00 KB"},         {1536, u"1.50 KB"},
      {12345, u"12.0 KB"},      {123456, u"120 KB"},      {1048575, u"1023 KB"},      {1048576, u"1.00 MB"},
      {5368709120, u"5.00 GB"}, {1099511627776, u"1.00 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(CcFormatByteSize(c.bytes, LOCALE_INVARIANT, nullptr, nullptr).str(), c.expected);
  EXPECT_EQ(CcFormatByteSize(1024, LOCALE_INVARIANT, nullptr, u"%s").str(), u"1.00 KB");
  EXPECT_EQ(CcFormatByteSize(1234567, LOCALE_INVARIANT, nullptr, u"%s").str(), u"1.17 MB (1,234,567)");
  EXPECT_EQ(CcFormatByteSize(0, LOCALE_INVARIANT, u"nothing", nullptr).str(), u"nothing");
}

// ---- Ordering -------------------------------------------------------------------------------------------

TEST(VariantCompare, NullsTypesAndStrings) {
  CcVariant null = Typed(VT_NULL), null2 = Typed(VT_NULL), five = I4(5), six = I4(6);
  struct Case {
    const VARIANT* left;
    const VARIANT* right;
    int expected;
  } cases[] = {
      {&null, &five, -1}, {&five, &null, 1}, {&null, &null2, 0}, {&five, &six, -1}, {&six, &five, 1},
      {&five, &five, 0},  {nullptr, &five, -1}, {&five, nullptr, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CcCompareVariants(c.left, c.right, 0, LOCALE_INVARIANT), c.expected);
  CcVariant a = Text(u"apple"), b = Text(u"Banana"), upper = Text(u"APPLE");
  EXPECT_EQ(CcCompareVariants(&a, &b, 0, LOCALE_INVARIANT), -1);
  EXPECT_EQ(CcCompareVariants(&a, &upper, NORM_IGNORECASE, LOCALE_INVARIANT), 0);
  CcVariant big = Typed(VT_UI4), small = Typed(VT_UI4);
  big.ulVal = 0xFFFFFFF0u;
  small.ulVal = 1;
  EXPECT_EQ(CcCompareVariants(&big, &small, 0, 0), 1);
  EXPECT_EQ(CcCompareVariants(&small, &big, 0, 0), -1);
}

TEST(VariantCompare, ArraysByShapeThenBytes) {
  CcVariant three = ByteArray({9, 9, 9}), four = ByteArray({0, 0, 0, 0}), abc = ByteArray({1, 2, 3}),
            abd = ByteArray({1, 2, 4}), abc2 = ByteArray({1, 2, 3});
  EXPECT_EQ(CcCompareVariants(&three, &four, 0, 0), -1);
  EXPECT_EQ(CcCompareVariants(&four, &three, 0, 0), 1);
  EXPECT_EQ(CcCompareVariants(&abc, &abd, 0, 0), -1);
  EXPECT_EQ(CcCompareVariants(&abd, &abc, 0, 0), 1);
  EXPECT_EQ(CcCompareVariants(&abc, &abc2, 0, 0), 0);
  CcVariant flat, table;
  SAFEARRAYBOUND bound{4, 0};
  ASSERT_EQ(flat.Create(VT_I4, 1, &bound), S_OK);
  ASSERT_EQ(table.Create2D(VT_I4, 1, 1), S_OK);
  EXPECT_EQ(CcCompareVariants(&flat, &table, 0, 0), -1);
  CcVariant noArray = Typed(VT_ARRAY | VT_UI1);
  EXPECT_EQ(CcCompareVariants(&noArray, &abc, 0, 0), -1);
  EXPECT_EQ(CcCompareVariants(&abc, &noArray, 0, 0), 1);
}

// Values of one type that cannot be compared count as equal both ways, so sorting with the order is defined.
TEST(VariantCompare, FailedComparisonsKeepAStrictWeakOrder) {
  CcVariant a = Typed(VT_UNKNOWN), b = Typed(VT_UNKNOWN);
  int ab = CcCompareVariants(&a, &b, 0, 0), ba = CcCompareVariants(&b, &a, 0, 0);
  EXPECT_EQ(ab, -ba);
  std::vector<CcVariant> values;
  for (int i = 0; i < 40; ++i) values.push_back(i % 3 ? I4(40 - i) : Typed(VT_UNKNOWN));
  std::stable_sort(values.begin(), values.end(),
                   [](const CcVariant& l, const CcVariant& r) { return CcCompareVariants(&l, &r, 0, 0) < 0; });
  for (size_t i = 1; i < values.size(); ++i) {
    EXPECT_LE(CcCompareVariants(&values[i - 1], &values[i], 0, 0), 0) << i;
  }
}

// ---- Tables ---------------------------------------------------------------------------------------------

TEST(VariantTable, CreateCountAndAccess) {
  CcVariant empty;
  EXPECT_EQ(empty.vt, VT_EMPTY);
  EXPECT_EQ(empty.GetRowCount(), 0);
  EXPECT_EQ(I4(7).GetRowCount(), 0);
  CcVariant wide;
  ASSERT_EQ(wide.Create2D(VT_VARIANT, 0, 18), S_OK);
  EXPECT_EQ(wide.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(wide.GetRowCount(), 0);
  LONG upper = -1;
  ASSERT_EQ(SafeArrayGetUBound(wide.parray, 1, &upper), S_OK);
  EXPECT_EQ(upper, 17);

  CcVariant table;
  ASSERT_EQ(table.Create2D(VT_VARIANT, 2, 3), S_OK);
  EXPECT_EQ(table.GetRowCount(), 2);
  CcVariant value = Text(u"r1c2");
  ASSERT_TRUE(table.PutElement(1, 2, static_cast<VARIANT*>(&value)));
  LONG index[2] = {2, 1};  // (column, row)
  CcVariant direct;
  ASSERT_EQ(SafeArrayGetElement(table.parray, index, static_cast<VARIANT*>(&direct)), S_OK);
  EXPECT_EQ(BStrText(direct.bstrVal), u"r1c2");
  CcVariant read;
  EXPECT_TRUE(table.GetElement(1, 2, static_cast<VARIANT*>(&read)));
  EXPECT_EQ(BStrText(read.bstrVal), u"r1c2");
  EXPECT_FALSE(table.GetElement(2, 0, static_cast<VARIANT*>(&read)));
  EXPECT_FALSE(I4(1).PutElement(0, 0, static_cast<VARIANT*>(&value)));
}

TEST(VariantTable, ElementStrings) {
  CcVariant table;
  ASSERT_EQ(table.Create2D(VT_VARIANT, 1, 4), S_OK);
  CcVariant text = Text(u"name"), number = I4(42), null = Typed(VT_NULL), big = Typed(VT_I8);
  table.PutElement(0, 0, static_cast<VARIANT*>(&text));
  table.PutElement(0, 1, static_cast<VARIANT*>(&number));
  table.PutElement(0, 2, static_cast<VARIANT*>(&null));
  table.PutElement(0, 3, static_cast<VARIANT*>(&big));
  BSTR s = SysAllocString(u"old");
  EXPECT_TRUE(table.GetElementString(0, 0, &s));
  EXPECT_EQ(BStrText(s), u"name");
  EXPECT_TRUE(table.GetElementString(0, 1, &s));
  EXPECT_EQ(BStrText(s), u"42");
  EXPECT_TRUE(table.GetElementString(0, 2, &s));
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(BStrText(s), u"");
  EXPECT_FALSE(table.GetElementString(0, 3, &s));
  EXPECT_EQ(BStrText(s), u"???");
  BSTR kept = s;
  EXPECT_FALSE(table.GetElementString(5, 0, &s));
  EXPECT_EQ(s, kept);  // a failed read leaves the caller's string
  SysFreeString(s);

  CcVariant strings;
  ASSERT_EQ(strings.Create2D(VT_BSTR, 1, 1), S_OK);
  BStr cell(u"cell");
  ASSERT_TRUE(strings.PutElement(0, 0, cell.Get()));
  BSTR out = SysAllocString(u"old");
  EXPECT_TRUE(strings.GetElementString(0, 0, &out));
  EXPECT_EQ(BStrText(out), u"cell");
  EXPECT_FALSE(strings.GetElementString(0, 1, &out));
  EXPECT_EQ(out, nullptr);  // a string table frees the caller's string first
}

TEST(VariantTable, AttachDetachAndCopy) {
  CcVariant source;
  ASSERT_EQ(source.Create2D(VT_VARIANT, 3, 2), S_OK);
  SAFEARRAY* array = source.parray;
  CcVariant copy(source);
  EXPECT_NE(copy.parray, array);
  EXPECT_EQ(copy.GetRowCount(), 3);
  copy = copy;
  EXPECT_EQ(copy.GetRowCount(), 3);

  VARIANT raw = source.Detach();
  EXPECT_EQ(source.vt, VT_EMPTY);
  EXPECT_EQ(raw.parray, array);
  CcVariant receiver = I4(3);
  EXPECT_EQ(receiver.Attach(&raw), S_OK);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(receiver.parray, array);
  VARIANT again = receiver.Detach();
  EXPECT_EQ(again.parray, array);
  EXPECT_EQ(receiver.vt, VT_EMPTY);
  VariantClear(&again);
}

}  // namespace

namespace {

TEST(CcVariantTable, FindRowComparesAccountNamesExactly) {
  CcVariant table;
  ASSERT_EQ(table.Create2D(VT_VARIANT, 3, 2), S_OK);
  const char16_t* names[] = {u"alice", u"Bob", u"bob"};
  for (LONG row = 0; row < 3; ++row) {
    VARIANT cell;
    cell.vt = VT_BSTR;
    cell.bstrVal = SysAllocString(names[row]);
    ASSERT_TRUE(table.PutElement(row, 1, &cell));
    VariantClear(&cell);
  }
  EXPECT_EQ(CcVariant::FindRow(table, u"bob"), 2);
  EXPECT_EQ(CcVariant::FindRow(table, u"Bob"), 1);
  EXPECT_EQ(CcVariant::FindRow(table, u"ALICE"), -1);  // case counts
  CcVariant text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"bob");
  EXPECT_EQ(CcVariant::FindRow(text, u"bob"), -1);  // no table
}

}  // namespace
