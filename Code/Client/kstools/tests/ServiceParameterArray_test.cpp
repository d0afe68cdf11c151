// The service parameter array's accessors, engine type names and the data store name in templates.
#include <KsTools/KsToolsParameters.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows of an array as "name=type:value" texts, in order.
std::vector<std::string> Rows(VARIANT* array) {
  std::vector<std::string> rows;
  BSTR name = nullptr;
  LONG type = 0;
  void* value = nullptr;
  for (LONG i = 0; KsToolsGetServiceParameter(array, i, &name, &type, &value) == 0; ++i) {
    std::string text = WideToUtf8(name ? name : u"<null>") + "=" + std::to_string(type) + ":";
    if (type == 1 || type == 2) {
      text += WideToUtf8(value ? static_cast<BSTR>(value) : u"<null>");
    } else {
      text += std::to_string(*static_cast<LONG*>(value));
    }
    rows.push_back(text);
  }
  return rows;
}

TEST(ServiceParameterArrayTest, SettingRowsAppendsNewNamesAndRewritesKnownOnesInPlace) {
  const LONG size = 64, again = 128;
  struct Step {
    const char16_t* name;
    LONG type;
    const void* value;
  } steps[] = {
      {u"MaximumCacheSize", 4, &size},
      {u"Tracename", 1, u"C:\\Logs\\%s.log"},
      {u"maximumcachesize", 4, &again},  // the same name in lower case: the first row changes
      {u"BackupLocation", 1, nullptr},   // a null string stores the empty string
      {u"TraceOn", 4, nullptr},          // a null integer stores 0
      {u"Odd", 7, &size},                // another type carries an empty value
  };
  VariantValue array;
  for (const Step& s : steps) KsToolsSetServiceParameter(array.Ptr(), s.name, s.type, s.value);
  ASSERT_EQ(VT_ARRAY | VT_VARIANT, array.Get().vt);
  std::vector<std::string> rows = Rows(array.Ptr());
  rows.pop_back();  // the row of another type: its value is no integer to print
  EXPECT_EQ((std::vector<std::string>{"MaximumCacheSize=4:128", "Tracename=1:C:\\Logs\\%s.log", "BackupLocation=1:",
                                      "TraceOn=4:0"}),
            rows);
  LONG type = 0, index = -1;
  void* value = nullptr;
  ASSERT_EQ(0, KsToolsGetNamedServiceParameter(array.Ptr(), u"TRACENAME", &type, &value, &index));
  EXPECT_EQ(1, type);
  EXPECT_EQ(1, index);
  EXPECT_EQ(u"C:\\Logs\\%s.log", std::u16string(static_cast<BSTR>(value)));
  EXPECT_EQ(1, KsToolsGetNamedServiceParameter(array.Ptr(), u"Missing", nullptr, nullptr, nullptr));
  BSTR name = nullptr;
  ASSERT_EQ(0, KsToolsGetServiceParameter(array.Ptr(), 4, &name, &type, &value));
  EXPECT_EQ(7, type);
  EXPECT_EQ(1, KsToolsGetServiceParameter(array.Ptr(), 5, &name, &type, &value));  // one past the last row
}

TEST(ServiceParameterArrayTest, ValuesComeFromInsideTheArray) {
  const LONG one = 1;
  VariantValue array;
  KsToolsSetServiceParameter(array.Ptr(), u"TraceOn", 4, &one);
  void* value = nullptr;
  ASSERT_EQ(0, KsToolsGetNamedServiceParameter(array.Ptr(), u"TraceOn", nullptr, &value, nullptr));
  *static_cast<LONG*>(value) = 9;  // a write through the pointer is a write into the array
  ASSERT_EQ(0, KsToolsGetServiceParameter(array.Ptr(), 0, nullptr, nullptr, &value));
  EXPECT_EQ(9, *static_cast<LONG*>(value));
}

TEST(ServiceParameterArrayTest, ReadersHonourAnyRowLowerBoundAndMalformedValuesReadAsEmpty) {
  SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 5}};
  VariantValue array;
  array.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  array.Ptr()->parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
  const LONG seven = 7;
  LONG cell[2] = {0, 6};
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"Second");
  ASSERT_EQ(S_OK, SafeArrayPutElement(array.Ptr()->parray, cell, &name));
  VariantClear(&name);
  KsToolsSetServiceParameter(array.Ptr(), u"Second", 4, &seven);  // found at row 1, rewritten in place
  KsToolsSetServiceParameter(array.Ptr(), u"Third", 4, &seven);   // appended as row 2 (index 7)
  EXPECT_EQ((std::vector<std::string>{"<null>=0:0", "Second=4:7", "Third=4:7"}), Rows(array.Ptr()));

  VariantValue text(u"not an array");
  VariantValue vector;
  vector.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  vector.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  for (VARIANT* malformed : {text.Ptr(), vector.Ptr()}) {
    EXPECT_EQ(1, KsToolsGetServiceParameter(malformed, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, KsToolsGetNamedServiceParameter(malformed, u"x", nullptr, nullptr, nullptr));
    KsToolsSetServiceParameter(malformed, u"x", 4, &seven);  // nothing to grow: nothing written
    EXPECT_EQ(1, KsToolsGetNamedServiceParameter(malformed, u"x", nullptr, nullptr, nullptr));
  }
}

TEST(ServiceParameterArrayTest, EngineTypeNamesGiveTheirBits) {
  struct Case {
    const char16_t* name;
    LONG bit;
  } cases[] = {
      {nullptr, 1},        {u"Quarrystore", 1}, {u"ms-sql", 2},   {u"ORACLE", 4},    {u"Quarrystore 3", 8},
      {u"MS-SQL 3", 16},   {u"oracle 3", 32},   {u"Quarrystore 5", 64}, {u"ms-sql 5", 128}, {u"Oracle 5", 256},
      {u"Quarrystore 4", 0}, {u"", 0},          {u"MS-SQL5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name ? c.name : u"<null>"));
    EXPECT_EQ(c.bit, KsToolsDecodeEngineType(c.name));
  }
}

TEST(ServiceParameterArrayTest, OnlyTheFirstPlaceholderTakesTheDataStoreName) {
  struct Case {
    const char16_t* templ;
    const char16_t* result;
  } cases[] = {
      {u"D:\\Vaults\\%s\\Data", u"D:\\Vaults\\Main\\Data"},
      {u"%s_%s", u"Main_%s"},
      {u"/srv/fixed", u"/srv/fixed"},
      {u"", u""},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.templ ? c.templ : u"<null>"));
    BStr substituted;
    substituted.Attach(KsSubstituteDataStoreName(u"Main", c.templ));
    if (!c.result) {
      EXPECT_EQ(nullptr, substituted.Get());
    } else {
      EXPECT_EQ(std::u16string(c.result), std::u16string(substituted.Get()));
    }
  }
}

}  // namespace
