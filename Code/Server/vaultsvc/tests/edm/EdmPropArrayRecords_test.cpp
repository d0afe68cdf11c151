// The model's array of named values by record: appending without a lookup, putting a record at an index, finding
// by a key record, and object values refused on every way in.
#include "edm/CKSPropArray.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

namespace {

using Array = edm::CKSPropArray;

Array::Record Named(const char16_t* name, LONG value) { return Array::Record{name, VariantValue(value)}; }

LONG ValueAt(const Array& array, uint32_t index) {
  const Array::Record* record = array.At(index);
  return record && record->value.Type() == VT_I4 ? record->value.Get().lVal : -1;
}

TEST(EdmPropArrayRecords, AddAppendsWithoutLookingUpTheName) {
  Array array(1);
  ASSERT_EQ(S_OK, array.Add(Named(u"Title", 1)));
  ASSERT_EQ(S_OK, array.Add(Named(u"Count", 2)));
  ASSERT_EQ(S_OK, array.Add(Named(u"Title", 3)));
  EXPECT_EQ(3u, array.Count());
  EXPECT_EQ(3u, array.Capacity());
  // The first record of a name is the one found and read.
  EXPECT_EQ(0u, array.Find(Array::Key{nullptr, u"Title"}));
  EXPECT_EQ(1u, array.Find(Array::Key{nullptr, u"Count"}));
  EXPECT_EQ(Array::kNotFound, array.Find(Array::Key{nullptr, u"count"}));
  EXPECT_EQ(Array::kNotFound, array.Find(Array::Key{nullptr, nullptr}));
  VariantValue value;
  ASSERT_EQ(S_OK, array.GetValue(u"Title", &value));
  EXPECT_EQ(1, value.Get().lVal);
  EXPECT_EQ(3, ValueAt(array, 2));
  EXPECT_EQ(nullptr, array.At(3));
}

TEST(EdmPropArrayRecords, SetAtReplacesInsideAndAppendsPastTheEnd) {
  Array array(4);
  ASSERT_EQ(S_OK, array.Add(Named(u"A", 1)));
  ASSERT_EQ(S_OK, array.Add(Named(u"B", 2)));
  struct Case {
    const char* what;
    uint32_t index;
    const char16_t* name;
    LONG value;
    uint32_t count;
    uint32_t foundAt;
  };
  const Case cases[] = {
      {"replaces the value", 1, u"B", 20, 2, 1},
      {"replaces the name too", 0, u"C", 30, 2, 0},
      {"just past the end appends", 2, u"D", 40, 3, 2},
      {"far past the end appends", 100, u"E", 50, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, array.SetAt(c.index, Named(c.name, c.value)));
    EXPECT_EQ(c.count, array.Count());
    EXPECT_EQ(c.foundAt, array.Find(Array::Key{nullptr, c.name}));
    EXPECT_EQ(c.value, ValueAt(array, c.foundAt));
  }
  // The name a record was replaced under is gone.
  EXPECT_EQ(Array::kNotFound, array.Find(u"A"));
}

TEST(EdmPropArrayRecords, ObjectValuesAreRefusedOnEveryWayIn) {
  Array array(2);
  ASSERT_EQ(S_OK, array.Add(Named(u"Kept", 7)));
  struct Case {
    const char* what;
    VARTYPE vt;
  };
  const Case cases[] = {{"dispatch", VT_DISPATCH}, {"unknown", VT_UNKNOWN}, {"dispatch by reference", VT_DISPATCH | VT_BYREF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT object;
    VariantInit(&object);
    object.vt = c.vt;  // no object in it: the type alone is refused
    object.punkVal = nullptr;
    EXPECT_EQ(E_INVALIDARG, array.Add(Array::Record{u"Object", VariantValue(object)}));
    EXPECT_EQ(E_INVALIDARG, array.SetAt(0, Array::Record{u"Object", VariantValue(object)}));
    EXPECT_EQ(E_INVALIDARG, array.SetAt(5, Array::Record{u"Object", VariantValue(object)}));
  }
  EXPECT_EQ(1u, array.Count());
  EXPECT_EQ(7, ValueAt(array, 0));
}

}  // namespace
