// The shortcuts the operators take for whole numbers give what the platform's conversions give, in any locale.
#include "ValueOps.h"

#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr LCID kLocales[] = {0x0409, 0x0407, 0x040C, 0x0411};

std::u16string Text(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

TEST(ValueOpsTest, PlainNumberTextConvertsAsThePlatformDoes) {
  const char16_t* kTexts[] = {u"0", u"7", u"-7", u"0042", u"999999999", u"-999999999", u"123456789"};
  for (LCID lcid : kLocales) {
    ValueOps ops(lcid);
    for (const char16_t* text : kTexts) {
      SCOPED_TRACE(testing::Message() << "locale " << lcid << " text " << std::string(text, text + std::char_traits<char16_t>::length(text)));
      VariantValue source(text);
      for (VARTYPE vt : {VT_I4, VT_R8}) {
        VariantValue expected;
        ASSERT_EQ(S_OK, VariantChangeTypeEx(expected.Ptr(), source.Ptr(), lcid, 0, vt));
        VariantValue got = ops.Convert(source.Get(), vt);
        ASSERT_EQ(got.Type(), vt);
        if (vt == VT_I4) EXPECT_EQ(got.Get().lVal, expected.Get().lVal);
        if (vt == VT_R8) EXPECT_EQ(got.Get().dblVal, expected.Get().dblVal);
      }
    }
  }
}

TEST(ValueOpsTest, WholeNumbersReadAsThePlatformWritesThem) {
  const LONG kNumbers[] = {0, 1, -1, 255, 32767, -32768, 2147483647, -2147483647 - 1};
  for (LCID lcid : kLocales) {
    ValueOps ops(lcid);
    for (LONG n : kNumbers) {
      SCOPED_TRACE(testing::Message() << "locale " << lcid << " number " << n);
      VariantValue number(n);
      VariantValue expected;
      ASSERT_EQ(S_OK, VariantChangeTypeEx(expected.Ptr(), number.Ptr(), lcid, 0, VT_BSTR));
      EXPECT_EQ(ops.ToText(number.Get()), Text(expected.Get()));
    }
  }
}

}  // namespace
