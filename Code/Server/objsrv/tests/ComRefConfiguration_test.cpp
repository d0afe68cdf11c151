// The writes of a COM reference that choose code (its class and its code base) are changes of the vault's
// configuration: without "_CONFIGURATION_CHANGE" in the root context they are refused and nothing is stored,
// while its other values stay writable. Over the schema model, whose root context answers the privilege as told.
#include "CKSComRef.h"
#include "SchemaTestSupport.h"

#include <functional>

namespace {

constexpr char16_t kClsidText[] = u"{5E1A7702-1111-4222-8333-444455556677}";

class ComRefConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    SchemaObject* object = store_.NewObject(u"Vendor_Viewer");
    ASSERT_EQ(S_OK, CKSComRef::CreateInstance(error_, engine_.Library(), store_.AsSection(), object->AsObject(),
                                              &comRef_));
  }

  SchemaEngine engine_;
  SchemaStore store_{engine_.Items()};
  CKSError error_;
  ComPtr<IKSComRef> comRef_;
};

TEST_F(ComRefConfiguration, ChoosingCodeNeedsTheConfigurationRight) {
  struct Case {
    const char* name;
    std::function<HRESULT(IKSComRef*)> write;
    std::function<HRESULT(IKSComRef*, BSTR*)> read;
    const char16_t* stored;
    bool guarded;
  };
  const Case cases[] = {
      {"class", [](IKSComRef* c) { return c->put_CLSID(BStr(kClsidText)); },
       [](IKSComRef* c, BSTR* out) { return c->get_CLSID(out); }, kClsidText, true},
      {"code base", [](IKSComRef* c) { return c->put_CodeBase(BStr(u"viewers/viewer.so")); },
       [](IKSComRef* c, BSTR* out) { return c->get_CodeBase(out); }, u"viewers/viewer.so", true},
      {"file version", [](IKSComRef* c) { return c->put_FileVersion(BStr(u"3.0")); },
       [](IKSComRef* c, BSTR* out) { return c->get_FileVersion(out); }, u"3.0", false},
      {"type ID", [](IKSComRef* c) { return c->put_TypeID(BStr(u"Preview")); },
       [](IKSComRef* c, BSTR* out) { return c->get_TypeID(out); }, u"Preview", false},
      {"display name", [](IKSComRef* c) { return c->put_DisplayName(BStr(u"Viewer")); },
       [](IKSComRef* c, BSTR* out) { return c->get_DisplayName(out); }, u"Viewer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.rootContext->askedPrivilege.clear();
    store_.rootContext->privilegeGranted = VARIANT_FALSE;
    BStr read;
    if (c.guarded) {
      EXPECT_EQ(E_ACCESSDENIED, c.write(comRef_.Get()));
      EXPECT_EQ(u"_CONFIGURATION_CHANGE", store_.rootContext->askedPrivilege);
      EXPECT_EQ(S_OK, c.read(comRef_.Get(), &read));
      EXPECT_EQ(u"", read.View());
    }
    store_.rootContext->privilegeGranted = VARIANT_TRUE;
    EXPECT_EQ(S_OK, c.write(comRef_.Get())) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(S_OK, c.read(comRef_.Get(), &read));
    EXPECT_EQ(c.stored, read.View());
    if (!c.guarded) {
      store_.rootContext->privilegeGranted = VARIANT_FALSE;
      EXPECT_EQ(S_OK, c.write(comRef_.Get()));
      EXPECT_EQ(u"", store_.rootContext->askedPrivilege);
    }
  }
  // Refused with the right withheld, the stored class stays.
  store_.rootContext->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(E_ACCESSDENIED, comRef_->put_CLSID(BStr(u"{00000000-0000-0000-0000-000000000001}")));
  BStr read;
  EXPECT_EQ(S_OK, comRef_->get_CLSID(&read));
  EXPECT_EQ(kClsidText, read.View());
}

}  // namespace
