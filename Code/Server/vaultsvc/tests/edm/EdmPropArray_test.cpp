// The model's array of named values: replacing by name, missing names, object values refused, growth by its step.
#include "edm/CKSPropArray.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

namespace {

TEST(EdmPropArray, SetsReplacesAndReadsByExactName) {
  edm::CKSPropArray array(4);
  ASSERT_EQ(S_OK, array.AddProperty(u"Title", VariantValue(u"first").Get()));
  ASSERT_EQ(S_OK, array.AddProperty(u"Count", VariantValue(LONG{3}).Get()));
  ASSERT_EQ(S_OK, array.AddProperty(u"Title", VariantValue(u"second").Get()));
  EXPECT_EQ(2u, array.Count());
  VariantValue value;
  ASSERT_EQ(S_OK, array.GetValue(u"Title", &value));
  ASSERT_EQ(VT_BSTR, value.Type());
  EXPECT_EQ(u"second", std::u16string(value.Get().bstrVal));
  // Names compare case-sensitively; a missing one reads VT_NULL with S_FALSE.
  EXPECT_EQ(S_FALSE, array.GetValue(u"title", &value));
  EXPECT_EQ(VT_NULL, value.Type());
  EXPECT_EQ(edm::CKSPropArray::kNotFound, array.Find(u"title"));
  EXPECT_EQ(1u, array.Find(u"Count"));
}

TEST(EdmPropArray, RefusesObjectValuesAndNullNames) {
  edm::CKSPropArray array(1);
  struct Case {
    const char* what;
    VARTYPE vt;
  };
  const Case cases[] = {{"dispatch", VT_DISPATCH}, {"unknown", VT_UNKNOWN}, {"unknown by reference", VT_UNKNOWN | VT_BYREF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT object;
    VariantInit(&object);
    object.vt = c.vt;
    EXPECT_EQ(E_INVALIDARG, array.AddProperty(u"Object", object));
  }
  EXPECT_EQ(E_INVALIDARG, array.AddProperty(nullptr, VariantValue(LONG{1}).Get()));
  EXPECT_EQ(0u, array.Count());
}

TEST(EdmPropArray, GrowsByItsStepWhenFull) {
  struct Case {
    uint32_t step;
    uint32_t records;
    uint32_t capacity;
  };
  const Case cases[] = {{1, 1, 1}, {1, 3, 3}, {10, 1, 10}, {10, 10, 10}, {10, 11, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", records " << c.records);
    edm::CKSPropArray array(c.step);
    for (uint32_t i = 0; i < c.records; ++i) {
      std::u16string name = u"p" + std::u16string(1, static_cast<char16_t>(u'A' + i));
      ASSERT_EQ(S_OK, array.AddProperty(name.c_str(), VariantValue(LONG(i)).Get()));
    }
    EXPECT_EQ(c.records, array.Count());
    EXPECT_EQ(c.capacity, array.Capacity());
  }
}

}  // namespace
