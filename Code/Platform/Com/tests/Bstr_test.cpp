#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

UINT PrefixOf(BSTR s) {
  UINT length;
  std::memcpy(&length, reinterpret_cast<const BYTE*>(s) - sizeof(UINT), sizeof(UINT));
  return length;
}

// A callee of an in/out text: records what it was given, then keeps it or frees it and leaves another.
void ReadAndMaybeReplace(BSTR* text, const OLECHAR* replacement, std::u16string* seen) {
  *seen = BStrText(*text);
  if (!replacement) return;
  SysFreeString(*text);
  *text = SysAllocString(replacement);
}

}  // namespace

TEST(Bstr, LengthPrefixTextAndTerminator) {
  struct Case {
    BSTR s;
    UINT bytes;
  } cases[] = {
      {SysAllocString(u"abc"), 6},
      {SysAllocStringLen(u"a\0b", 3), 6},  // zeros inside count
      {SysAllocStringLen(nullptr, 5), 10},  // uninitialised text of that length
      {SysAllocStringByteLen("abc", 3), 3},  // odd byte length
      {SysAllocString(u""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(PrefixOf(c.s), c.bytes);
    EXPECT_EQ(SysStringByteLen(c.s), c.bytes);
    EXPECT_EQ(SysStringLen(c.s), c.bytes / 2);
    const BYTE* text = reinterpret_cast<const BYTE*>(c.s);
    EXPECT_EQ(text[c.bytes], 0);
    EXPECT_EQ(text[c.bytes + 1], 0);
    SysFreeString(c.s);
  }
  BSTR s = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(std::memcmp(s, "abc", 4), 0);
  SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyText) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR joined = nullptr;
  ASSERT_EQ(VarBstrCat(nullptr, nullptr, &joined), S_OK);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(SysStringLen(joined), 0u);
  SysFreeString(joined);
}

TEST(Bstr, ReAllocFromItsOwnText) {
  BSTR s = SysAllocString(u"hello world");
  ASSERT_TRUE(SysReAllocString(&s, s + 6));
  EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"world");
  ASSERT_TRUE(SysReAllocStringLen(&s, s, 3));
  EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"wor");
  SysFreeString(s);
}

TEST(Bstr, ReAllocGrowsFromItsOwnTextWithoutReadingPastIt) {
  BSTR s = SysAllocString(u"abcd");
  ASSERT_TRUE(SysReAllocStringLen(&s, s, 1000000));
  ASSERT_EQ(SysStringLen(s), 1000000u);
  EXPECT_EQ(std::u16string(s, 4), u"abcd");  // the old text is kept, the rest is the caller's to fill
  EXPECT_EQ(s[1000000], 0);
  ASSERT_TRUE(SysReAllocStringLen(&s, s + 2, 6));  // from the middle: what lies inside the old text is kept
  EXPECT_EQ(SysStringLen(s), 6u);
  EXPECT_EQ(s[0], u'c');
  EXPECT_EQ(s[1], u'd');
  SysFreeString(s);
}

// The text sits on an 8-byte boundary and any byte length is followed by a zero byte and a zero OLECHAR,
// so an odd-length string still reads as a terminated wide text.
TEST(Bstr, TextIsAlignedAndOddLengthsDoublyTerminated) {
  for (UINT bytes : {0u, 1u, 3u, 6u, 33u, 101u}) {
    SCOPED_TRACE(bytes);
    std::string filler(bytes + 16, 'x');
    BSTR earlier = SysAllocStringByteLen(filler.c_str(), bytes + 4);  // same size class, freed dirty
    SysFreeString(earlier);
    BSTR s = SysAllocStringByteLen(filler.c_str(), bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u);
    const BYTE* text = reinterpret_cast<const BYTE*>(s);
    EXPECT_EQ(text[bytes], 0);
    OLECHAR after;
    std::memcpy(&after, text + ((bytes + 1) & ~1u), sizeof after);
    EXPECT_EQ(after, 0);
    SysFreeString(s);
  }
}

TEST(Bstr, CatJoinsBytes) {
  BSTR a = SysAllocStringByteLen("ab", 1), b = SysAllocString(u"c"), joined = nullptr;
  ASSERT_EQ(VarBstrCat(a, b, &joined), S_OK);
  EXPECT_EQ(SysStringByteLen(joined), 3u);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(joined)[0], 'a');
  EXPECT_EQ(reinterpret_cast<const BYTE*>(joined)[1], 'c');
  for (BSTR s : {a, b, joined}) SysFreeString(s);
}

TEST(Bstr, VectorRoundTrip) {
  BSTR s = SysAllocStringByteLen("xyz", 3);
  SAFEARRAY* psa = nullptr;
  ASSERT_EQ(VectorFromBstr(s, &psa), S_OK);
  VARTYPE vt;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  EXPECT_EQ(psa->rgsabound[0].cElements, 3u);
  EXPECT_EQ(psa->rgsabound[0].lLbound, 0);
  BSTR back = nullptr;
  ASSERT_EQ(BstrFromVector(psa, &back), S_OK);
  EXPECT_EQ(SysStringByteLen(back), 3u);
  EXPECT_EQ(std::memcmp(back, "xyz", 3), 0);

  SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 2);
  BSTR none = nullptr;
  EXPECT_EQ(BstrFromVector(ints, &none), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(none, nullptr);
  SafeArrayDestroy(ints);
  SafeArrayDestroy(psa);
  SysFreeString(back);
  SysFreeString(s);
}

// InOut hands the callee the text held and owns what the callee leaves; the address-of form is for out parameters
// only and hands over an empty slot.
TEST(BStr, InOutGivesTheCalleeTheTextAndOwnsWhatItLeaves) {
  const struct {
    const char* what;
    const OLECHAR* preset;
    const OLECHAR* replacement;
    std::u16string seen, after;
  } cases[] = {
      {"kept", u"DOMAIN\\user", nullptr, u"DOMAIN\\user", u"DOMAIN\\user"},
      {"replaced", u"DOMAIN\\user", u"OTHER\\admin", u"DOMAIN\\user", u"OTHER\\admin"},
      {"null given", nullptr, u"OTHER\\admin", u"", u"OTHER\\admin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BStr text(c.preset);
    const BSTR given = text.Get();
    std::u16string seen;
    ReadAndMaybeReplace(text.InOut(), c.replacement, &seen);
    EXPECT_EQ(c.seen, seen);
    EXPECT_EQ(c.after, BStrText(text.Get()));
    if (!c.replacement) {
      EXPECT_EQ(given, text.Get());  // the same string, not a copy
    }
  }
  BStr text(u"DOMAIN\\user");
  std::u16string seen = u"not called";
  ReadAndMaybeReplace(&text, u"new", &seen);
  EXPECT_EQ(u"", seen);
  EXPECT_EQ(u"new", BStrText(text.Get()));
}
