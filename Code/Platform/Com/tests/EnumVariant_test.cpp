#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/EnumVariant.h>
#include <Com/SnapshotEnum.h>
#include <Com/VariantValue.h>

#include "ComContract.h"

#include <gtest/gtest.h>

namespace {

// Elements 10, 20, 30 as VT_I4 and "x" as VT_BSTR at the end.
class EnumVariantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    values_[0] = VariantValue(LONG{10});
    values_[1] = VariantValue(LONG{20});
    values_[2] = VariantValue(LONG{30});
    values_[3] = VariantValue(u"x");
    VARIANT raw[4];
    for (int i = 0; i < 4; ++i) raw[i] = values_[i].Get();  // shallow: the enumerator copies
    ASSERT_EQ(S_OK, CvCreateEnumVariant(raw, 4, &enum_));
  }
  void TearDown() override {
    enum_.Reset();
    CvExpectNoLiveObjects();
  }

  // The I4 values (BSTRs as -1) that Next(count) returns, checking the result code.
  std::vector<LONG> Next(IEnumVARIANT* e, ULONG count, HRESULT expected) {
    std::vector<VARIANT> out(count);
    ULONG fetched = 99;
    EXPECT_EQ(expected, e->Next(count, out.data(), &fetched));
    std::vector<LONG> got;
    for (ULONG i = 0; i < fetched && i < count; ++i) {
      got.push_back(out[i].vt == VT_I4 ? out[i].lVal : -1);
      VariantClear(&out[i]);
    }
    EXPECT_LE(fetched, count);
    return got;
  }

  VariantValue values_[4];
  ComPtr<IEnumVARIANT> enum_;
};

TEST_F(EnumVariantTest, KeepsTheComRules) { CvExpectComContract(enum_.Get(), {IID_IEnumVARIANT}, {IID_IEnumUnknown}); }

TEST_F(EnumVariantTest, NextSkipResetMoveOneCursor) {
  enum Op { kNext, kSkip, kReset };
  struct Step {
    Op op;
    ULONG count;
    HRESULT expected;
    std::vector<LONG> values;
  } steps[] = {
      {kNext, 2, S_OK, {10, 20}},  {kNext, 3, S_FALSE, {30, -1}}, {kNext, 1, S_FALSE, {}},
      {kNext, 0, S_OK, {}},        {kReset, 0, S_OK, {}},         {kSkip, 3, S_OK, {}},
      {kNext, 1, S_OK, {-1}},      {kSkip, 0, S_OK, {}},          {kReset, 0, S_OK, {}},
      {kSkip, 5, S_FALSE, {}},     {kNext, 1, S_FALSE, {}},       {kReset, 0, S_OK, {}},
      {kSkip, 4, S_OK, {}},
  };
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index++);
    if (s.op == kNext) {
      EXPECT_EQ(s.values, Next(enum_.Get(), s.count, s.expected));
    } else {
      EXPECT_EQ(s.expected, s.op == kSkip ? enum_->Skip(s.count) : enum_->Reset());
    }
  }
}

TEST_F(EnumVariantTest, NextChecksItsArguments) {
  VARIANT one;
  EXPECT_EQ(E_INVALIDARG, enum_->Next(2, &one, nullptr));
  EXPECT_EQ(E_POINTER, enum_->Next(1, nullptr, nullptr));
  ASSERT_EQ(S_OK, enum_->Next(1, &one, nullptr));  // a single element needs no fetched count
  EXPECT_EQ(10, one.lVal);
}

TEST_F(EnumVariantTest, ElementsAreCopiesOfASnapshot) {
  values_[3] = VariantValue(u"changed");
  enum_->Skip(3);
  VariantValue out;
  ASSERT_EQ(S_OK, enum_->Next(1, &out, nullptr));
  ASSERT_EQ(VT_BSTR, out.Type());
  EXPECT_EQ(u"x", std::u16string(out.Get().bstrVal));
  VariantValue again;
  enum_->Reset();
  enum_->Skip(3);
  ASSERT_EQ(S_OK, enum_->Next(1, &again, nullptr));
  EXPECT_NE(out.Get().bstrVal, again.Get().bstrVal);  // each Next hands out its own BSTR
}

TEST_F(EnumVariantTest, CloneStartsAtTheCursorAndMovesAlone) {
  Next(enum_.Get(), 1, S_OK);
  ComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(S_OK, enum_->Clone(&clone));
  EXPECT_NE(enum_.Get(), clone.Get());
  EXPECT_EQ(std::vector<LONG>({20, 30}), Next(clone.Get(), 2, S_OK));
  EXPECT_EQ(std::vector<LONG>({20}), Next(enum_.Get(), 1, S_OK));
  // Another pointer to the same enumerator shares its cursor.
  ComPtr<IEnumVARIANT> same = enum_.As<IUnknown>().As<IEnumVARIANT>();
  EXPECT_EQ(std::vector<LONG>({30}), Next(same.Get(), 1, S_OK));
  EXPECT_EQ(std::vector<LONG>({-1}), Next(enum_.Get(), 1, S_OK));
  EXPECT_EQ(E_POINTER, enum_->Clone(nullptr));
}

TEST(EnumUnknown, HoldsAndHandsOutReferences) {
  ComPtr<IEnumVARIANT> element;
  ASSERT_EQ(S_OK, CvCreateEnumVariant(nullptr, 0, &element));
  IUnknown* items[] = {element.Get(), nullptr};
  ComPtr<IEnumUnknown> e;
  ULONG before = CvRefCount(element.Get());
  ASSERT_EQ(S_OK, CvCreateEnumUnknown(items, 2, &e));
  EXPECT_EQ(before + 1, CvRefCount(element.Get()));
  IUnknown* out[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, e->Next(3, out, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(element.Get(), out[0]);
  EXPECT_EQ(nullptr, out[1]);
  EXPECT_EQ(before + 2, CvRefCount(element.Get()));
  out[0]->Release();
  e.Reset();
  EXPECT_EQ(before, CvRefCount(element.Get()));
}

// The cursor rules the enumerators outside Com share: a cursor left past the end (a list that shrank under a
// live enumerator) fetches nothing and a Skip brings it back to the end.
TEST(EnumCursor, FetchAndSkipStopAtTheEnd) {
  struct Case {
    ULONG cursor, count, celt;
    ULONG fetch;
    HRESULT skip;
    ULONG after;
  };
  const Case cases[] = {
      {0, 3, 2, 2, S_OK, 2},  {1, 3, 2, 2, S_OK, 3},    {2, 3, 2, 1, S_FALSE, 3}, {3, 3, 0, 0, S_OK, 3},
      {0, 0, 1, 0, S_FALSE, 0}, {5, 3, 1, 0, S_FALSE, 3}, {5, 3, 0, 0, S_OK, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor << "/" << c.count << " celt " << c.celt);
    EXPECT_EQ(c.fetch, CvEnumItemsToFetch(c.cursor, c.count, c.celt));
    ULONG cursor = c.cursor;
    EXPECT_EQ(c.skip, CvEnumSkip(&cursor, c.count, c.celt));
    EXPECT_EQ(c.after, cursor);
  }
}

}  // namespace
