// The product registry root and the registry helpers: root selection, key opening, value reads, and the
// "EnterpriseServerAddress" that is always stored protected.
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

namespace {

class ProductRoot : public ::testing::Test {
 protected:
  void TearDown() override { KsReadProductRoot(); }
  std::u16string Root() const { return KsGetProductRoot(); }
  CvTempStateRoot root_;
};

TEST_F(ProductRoot, ActiveProductChoosesTheRoot) {
  struct Case {
    const char* name;
    const char16_t* activeProduct;
    std::u16string expected;
  } cases[] = {
      {"no value", nullptr, u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion"},
      {"another product", u"Kestrane Other", u"Software\\Pellam\\Kestrane Other\\CurrentVersion"},
      {"an empty text names none", u"", u"Software\\Pellam\\Kestrane Crewline\\CurrentVersion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.activeProduct) KsTestWriteString(HKEY_LOCAL_MACHINE, u"Software\\Pellam", u"Active Product", c.activeProduct);
    EXPECT_EQ(c.expected, std::u16string(KsReadProductRoot()));
  }
}

TEST_F(ProductRoot, OpensKeysBelowTheRootAndReadsValuesWithDefaults) {
  KsReadProductRoot();
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), KsOpenProductKey(u"\\OML", &key));
  EXPECT_EQ(nullptr, key);
  KsTestWriteDword(HKEY_LOCAL_MACHINE, Root() + u"\\OML", u"CacheCollections", 5);
  ASSERT_EQ(S_OK, KsOpenProductKey(u"\\OML", &key));
  DWORD value = 99;
  EXPECT_EQ(S_OK, KsRegQueryDword(key, u"CacheCollections", &value));
  EXPECT_EQ(5u, value);
  EXPECT_EQ(S_OK, KsRegQueryDword(key, u"Missing", &value));
  EXPECT_EQ(0u, value);
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, KsRegQueryString(key, u"Missing", u"fallback", &text));
  EXPECT_EQ(u"fallback", std::u16string(text));
  SysFreeString(text);
  EXPECT_EQ(S_OK, KsRegQueryString(key, u"Missing", nullptr, &text));
  EXPECT_EQ(nullptr, text);
  RegCloseKey(key);
}

TEST_F(ProductRoot, EnterpriseServerAddressIsKeptProtected) {
  KsReadProductRoot();
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsCreateProductKey(u"\\Server", KEY_ALL_ACCESS, &key));
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, KsRegQueryEnterpriseServerAddress(key, &text));  // missing: ""
  EXPECT_EQ(u"", std::u16string(text));
  SysFreeString(text);

  BSTR address = SysAllocString(u"ldap://user:secret@host");
  struct Case {
    const char* name;
    BOOL protect;
  } cases[] = {{"asked to protect", TRUE}, {"asked for clear text (still protected)", FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, KsRegSetEnterpriseServerAddress(key, address, c.protect));
    DWORD type = 0;
    RegQueryValueExW(key, u"EnterpriseServerAddress", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(REG_BINARY, type);
    ASSERT_EQ(S_OK, KsRegQueryEnterpriseServerAddress(key, &text));
    EXPECT_EQ(u"ldap://user:secret@host", std::u16string(text));
    SysFreeString(text);
  }

  // A clear value of an older version reads back and is rewritten protected.
  KsTestWriteString(HKEY_LOCAL_MACHINE, Root() + u"\\Server", u"EnterpriseServerAddress", u"host:389");
  ASSERT_EQ(S_OK, KsRegQueryEnterpriseServerAddress(key, &text));
  EXPECT_EQ(u"host:389", std::u16string(text));
  SysFreeString(text);
  DWORD type = 0;
  RegQueryValueExW(key, u"EnterpriseServerAddress", nullptr, &type, nullptr, nullptr);
  EXPECT_EQ(REG_BINARY, type);

  KsTestWriteDword(HKEY_LOCAL_MACHINE, Root() + u"\\Server", u"EnterpriseServerAddress", 7);
  EXPECT_EQ(E_UNEXPECTED, KsRegQueryEnterpriseServerAddress(key, &text));
  BYTE garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  RegSetValueExW(key, u"EnterpriseServerAddress", 0, REG_BINARY, garbage, sizeof garbage);
  EXPECT_TRUE(FAILED(KsRegQueryEnterpriseServerAddress(key, &text)));
  SysFreeString(address);
  RegCloseKey(key);
}

TEST(RegistryHelpers, HResultFromWin32) {
  struct Case {
    LONG code;
    HRESULT expected;
  } cases[] = {{0, 0}, {2, static_cast<HRESULT>(0x80070002)}, {0x12345, static_cast<HRESULT>(0x80072345)},
               {-5, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.expected, KsHResultFromWin32(c.code));
  }
}

}  // namespace
