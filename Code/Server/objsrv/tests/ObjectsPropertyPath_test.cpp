// Property names by string id: the shared text cache, the decoding of built-in names and the paths built
// from them.
#include "CKSError.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsStringCache.h"
#include "ObjsrvTestSupport.h"
#include "../res/objsrv_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const OLECHAR* text) { return text ? std::u16string(text) : u"<null>"; }

class PropertyPathTest : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
  CvTempStateRoot root_;
  CKSError error_;
};

TEST(PropertyNameDecoding, Forms) {
  struct Case {
    const char16_t* text;
    bool wantType;
    HRESULT hr;
    const char16_t* name;
    LONG type;
    BOOL local;
  } cases[] = {
      {u"_PET2_LOCAL_DISPLAYNAME", true, S_OK, u"_DISPLAYNAME", 2, TRUE},
      {u"_PET3_REMOTE_X", true, S_OK, u"_X", 3, FALSE},
      {u"_PET0_LOCAL_A", true, S_OK, u"_A", 0, TRUE},
      {u"_PET5_REMOTE_B", false, S_OK, u"_B", 5, FALSE},
      {u"_PET2_OTHER_X", false, E_UNEXPECTED, nullptr, 0, FALSE},  // neither local nor remote
      {u"_PET7_LOCAL_X", false, S_OK, u"_PET7_LOCAL_X", 0, FALSE},  // digit out of range: not decoded
      {u"_PET7_LOCAL_X", true, E_UNEXPECTED, nullptr, 0, FALSE},
      {u"PlainName", false, S_OK, u"PlainName", 0, FALSE},
      {u"PlainName", true, E_UNEXPECTED, nullptr, 0, FALSE},
      {u"%X0123.%", true, S_OK, u"%X0123.%", 0, FALSE},
      {u"&path", true, S_OK, u"&path", 0, FALSE},
      {u"*class%.CommonPropertySet._INTERNALNAME", true, S_OK, u"*class%.CommonPropertySet._INTERNALNAME", 0,
       TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) +
                 (c.wantType ? " +type" : ""));
    const OLECHAR* name = nullptr;
    LONG type = -1;
    BOOL local = -1;
    ASSERT_EQ(KsDecodePropertyName(c.text, c.wantType, &name, &type, &local), c.hr);
    if (FAILED(c.hr)) continue;
    EXPECT_EQ(Text(name), c.name);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(local, c.local);
  }
}

TEST(PropertyPathBuilding, SetPrefixOnlyForPlainNames) {
  struct Case {
    const char16_t* set;
    const char16_t* name;
    const char16_t* path;
  } cases[] = {
      {u"CommonPropertySet", u"_DISPLAYNAME", u"CommonPropertySet._DISPLAYNAME"},
      {u"CommonPropertySet", u"__SYSTEM", u"__SYSTEM"},
      {u"CommonPropertySet", u"*X00.%", u"*X00.%"},
      {u"CommonPropertySet", u"%abc", u"%abc"},
      {u"CommonPropertySet", u"&abc", u"&abc"},
      {nullptr, u"_DISPLAYNAME", u"_DISPLAYNAME"},
  };
  CKSError error;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    BSTR path = nullptr;
    ASSERT_EQ(KsBuildPropertyPath(error, c.set, c.name, &path), S_OK);
    EXPECT_EQ(Text(path), c.path);
    SysFreeString(path);
  }
}

TEST_F(PropertyPathTest, PathsOfStringIds) {
  BSTR path = nullptr;
  LONG type = -1;
  BOOL local = FALSE;
  ASSERT_EQ(KsGetPropertyPathInSetEx(error_, IDS_PN_COMMONPROPERTYSET, IDS_PN_DISPLAYNAME, &path, &type, &local),
            S_OK);
  EXPECT_EQ(Text(path), u"CommonPropertySet._DISPLAYNAME");
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(local);
  SysFreeString(path);

  ASSERT_EQ(KsGetPropertyPath(error_, IDS_PN_LENGTH, &path), S_OK);
  EXPECT_EQ(Text(path), u"_LENGTH");
  SysFreeString(path);

  // A set name is no built-in property name: asked with its element type it is refused.
  EXPECT_EQ(KsGetPropertyPathInSetEx(error_, 0, IDS_PN_CLASSPROPERTYSET, &path, &type, nullptr), E_UNEXPECTED);
  EXPECT_EQ(path, nullptr);
  // Ids without a text.
  EXPECT_EQ(KsGetPropertyPath(error_, 59999, &path), E_UNEXPECTED);
  EXPECT_EQ(KsGetPropertyPathInSet(error_, 59998, IDS_PN_DISPLAYNAME, &path), E_UNEXPECTED);

  BSTR joined = nullptr;
  ASSERT_EQ(KsJoinDotted(error_, u"KSDocumentPropertySet", u"_DOCLOCKID", &joined), S_OK);
  EXPECT_EQ(Text(joined), u"KSDocumentPropertySet._DOCLOCKID");
  SysFreeString(joined);
}

TEST_F(PropertyPathTest, StringCacheKeepsOneTextPerIdAndGrowsByTen) {
  KsClearStringCache();
  EXPECT_EQ(KsLoadStringCached(59999), nullptr);
  EXPECT_EQ(KsStringCacheCapacity(), 0u);  // a miss makes no room

  BSTR first = KsLoadStringCached(IDS_PN_DISPLAYNAME);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Text(first), u"_PET2_LOCAL_DISPLAYNAME");
  EXPECT_EQ(KsStringCacheCapacity(), 10u);
  EXPECT_EQ(KsLoadStringCached(IDS_PN_DISPLAYNAME), first);

  // Nine more distinct ids (descending, so every insertion moves the entries above it): the tenth grows to 20.
  for (UINT id = IDS_MSG_E_FAIL + 8; id + 1 > IDS_MSG_E_FAIL; --id) {
    ASSERT_NE(KsLoadStringCached(id), nullptr) << id;
    EXPECT_EQ(KsStringCacheCapacity(), KsStringCacheCount() == 10 ? 20u : 10u) << id;
  }
  EXPECT_EQ(KsStringCacheCount(), 10u);
  EXPECT_EQ(KsLoadStringCached(IDS_PN_DISPLAYNAME), first);
  EXPECT_EQ(Text(KsLoadStringCached(IDS_MSG_E_FAIL)), u"Unknown error.");
}

}  // namespace
