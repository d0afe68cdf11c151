// Schema names (letters, digits, a few marks and ID tokens) and internal names made from ProgIDs.
#include "KsSchemaName.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SchemaName, ValidNamesAndTokens) {
  const std::u16string id33 = u"X" + std::u16string(32, u'A');
  struct Case {
    std::u16string text;
    HRESULT expected;
  } cases[] = {
      {u"Plain_Name.With!Marks?", S_OK},
      {u"Doc.*class%", S_OK},
      {u"%class*.Rest", S_OK},
      {u"*" + id33 + u"%.CommonPropertySet._INTERNALNAME", S_OK},
      {u"Open*cla", S_OK},  // a token still open at the end is accepted
      {u"", S_OK},
      {u"A Name", KSOM_E_INVALIDNAME},
      {u"Name*abc%", KSOM_E_INVALIDNAME},  // three characters between the marks
      {u"*class*", KSOM_E_INVALIDNAME},    // wrong closer
      {u"*" + id33 + u"B%", KSOM_E_INVALIDNAME},  // more than 33
      {u"a-b", KSOM_E_INVALIDNAME},
      {u"*cl ass%", KSOM_E_INVALIDNAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(c.expected, KsCheckSchemaName(c.text.c_str()));
  }
  EXPECT_EQ(E_INVALIDARG, KsCheckSchemaName(nullptr));
}

TEST(SchemaName, InternalNamesFromProgIds) {
  struct Case {
    std::u16string text;
    HRESULT expected;
    std::u16string name;
  } cases[] = {
      {u"Vendor.Extension-2", S_OK, u"Vendor_Extension_2"},
      {u"a b!#$&@c", S_OK, u"a_b_____c"},
      {std::u16string(300, u'x'), S_OK, std::u16string(255, u'x')},
      {u"", E_FAIL, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 20)));
    BStr name;
    EXPECT_EQ(c.expected, KsMakeInternalName(c.text.c_str(), &name));
    EXPECT_EQ(c.name, name.View());
  }
  BStr name;
  EXPECT_EQ(E_INVALIDARG, KsMakeInternalName(nullptr, &name));
  EXPECT_EQ(E_INVALIDARG, KsMakeInternalName(u"x", nullptr));
}

}  // namespace
