// Switching a data store's full-text search: the catalog service is asked to make or remove the catalog, and
// only what it did is recorded in the data store's key.
#include "KsDataStoreRegistry.h"
#include "KsFullTextCatalogService.h"
#include "SectionTestSupport.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>
#include <objsrv/KsomParameters.h>

#include <string>
#include <vector>

namespace {

// What the catalog service was asked, and what it answers.
struct Catalogs {
  static inline std::vector<std::u16string> calls;
  static inline HRESULT createResult = S_OK;
  static inline HRESULT deleteResult = S_OK;
};

struct CatalogService : CvObjectRoot, IKSFullTextCatalogService {
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {
        CvEntryAs<CatalogService, IKSFullTextCatalogService>(IID_IKSFullTextCatalogService), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT CreateCatalog(BSTR catalog, BSTR computer, BSTR location, BSTR indexRoot) override {
    Catalogs::calls.push_back(u"create " + Text(catalog) + u"|" + Text(computer) + u"|" + Text(location) + u"|" +
                              Text(indexRoot));
    return Catalogs::createResult;
  }
  HRESULT DeleteCatalog(BSTR catalog, BSTR computer) override {
    Catalogs::calls.push_back(u"delete " + Text(catalog) + u"|" + Text(computer));
    return Catalogs::deleteResult;
  }
  static std::u16string Text(BSTR text) { return text ? std::u16string(text) : u"(null)"; }
  static HRESULT Make(IUnknown*, REFIID iid, void** out) {
    auto* service = new CatalogService();
    service->AddRef();
    const HRESULT hr = service->QueryInterface(iid, out);
    service->Release();
    return hr;
  }
};

class ServerFullText : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, outer_.QueryInterface(IID_IKSServer17, reinterpret_cast<void**>(&server17_)));
    Catalogs::calls.clear();
    Catalogs::createResult = Catalogs::deleteResult = S_OK;
  }
  void TearDown() override {
    if (serviceCookie_) CoRevokeClassObject(serviceCookie_);
    server17_.Reset();
    SectionTest::TearDown();
  }
  void RegisterService() {
    IUnknown* factory = nullptr;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CatalogService::Make, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KSFullTextCatalogService, factory, CLSCTX_LOCAL_SERVER,
                                          REGCLS_MULTIPLEUSE, &serviceCookie_));
    factory->Release();
  }
  HRESULT Switch(VARIANT_BOOL on) { return server17_->SetFullTextEnabled(BStr(u"Main").Get(), on); }

  // The value's type and its text (REG_SZ) or number (REG_DWORD, as digits); type 0 when missing.
  static std::pair<DWORD, std::u16string> Value(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return {0, {}};
    }
    BYTE data[1024] = {};
    DWORD type = 0, size = sizeof data - 2;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) type = 0;
    RegCloseKey(key);
    if (type == REG_DWORD) return {type, std::u16string(1, static_cast<char16_t>(u'0' + data[0]))};
    if (type == REG_SZ) return {type, std::u16string(reinterpret_cast<const char16_t*>(data))};
    return {type, {}};
  }

  ComPtr<IKSServer17> server17_;
  DWORD serviceCookie_ = 0;
};

// Switched on: the catalog is made where the data store's settings place it (the default location written out
// as the folder it stands for); switched off: the catalog is removed (one that is gone already counts as
// removed), and the data store forgets its locations, catalog name and last filter.
TEST_F(ServerFullText, TheSwitchMakesAndRemovesTheCatalog) {
  ASSERT_NO_FATAL_FAILURE(RegisterService());
  ASSERT_EQ(S_OK, Switch(VARIANT_TRUE)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(1u, Catalogs::calls.size());
  const std::u16string location = Value(u"FullTextCatLocation").second;
  EXPECT_FALSE(location.empty());
  EXPECT_NE(u"*", location);
  EXPECT_EQ(u"create KS Main||" + location + u"|" + location + u"\\fti", Catalogs::calls[0]);
  EXPECT_EQ((std::pair<DWORD, std::u16string>{REG_DWORD, u"1"}), Value(u"EnableFullTextSearch"));

  KsTestWriteString(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(u"Main"), u"FullTextCatalog", u"KS Stored");
  const DATE filtered = 45000.25;
  ASSERT_EQ(S_OK, server17_->SetLastFullTextFilter(BStr(u"Main").Get(), filtered));
  Catalogs::deleteResult = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  ASSERT_EQ(S_OK, Switch(VARIANT_FALSE)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(2u, Catalogs::calls.size());
  EXPECT_EQ(u"delete KS Stored|", Catalogs::calls[1]);
  EXPECT_EQ((std::pair<DWORD, std::u16string>{REG_DWORD, u"0"}), Value(u"EnableFullTextSearch"));
  for (const char16_t* gone : {u"FullTextCatalog", u"LastFullTextFilter", u"FullTextCatLocation"}) {
    SCOPED_TRACE(WideToUtf8(gone));
    EXPECT_EQ(0u, Value(gone).first);
  }
}

// A catalog service that is missing or refuses leaves the switch as it was.
TEST_F(ServerFullText, AFailedCatalogChangeRecordsNothing) {
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Switch(VARIANT_TRUE));
  EXPECT_EQ(0u, Value(u"EnableFullTextSearch").first);
  ASSERT_NO_FATAL_FAILURE(RegisterService());
  const struct {
    const char* name;
    VARIANT_BOOL on;
    HRESULT create, remove;
  } cases[] = {{"making refused", VARIANT_TRUE, E_FAIL, S_OK}, {"removing refused", VARIANT_FALSE, S_OK, E_FAIL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Catalogs::createResult = c.create;
    Catalogs::deleteResult = c.remove;
    EXPECT_EQ(E_FAIL, Switch(c.on));
    EXPECT_EQ(0u, Value(u"EnableFullTextSearch").first);
  }
  EXPECT_EQ(E_INVALIDARG, server17_->SetFullTextEnabled(BStr(u"").Get(), VARIANT_TRUE));
}

// This computer's own index service has no catalog service: switched for it, the data store's switch is recorded
// without a catalog (a restore of a data store that uses it makes its full text again this way).
TEST_F(ServerFullText, TheSwitchForThisComputersIndexServiceNeedsNoCatalog) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, server17_->GetDataStoreParameters(BStr(u"Main").Get(), &made));
  ComPtr<IKSGenericParameters4> parameters;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSGenericParameters4, reinterpret_cast<void**>(&parameters)));
  ASSERT_EQ(S_OK, parameters->put_UseWindowsSearch(VARIANT_TRUE));
  ASSERT_EQ(S_OK, Switch(VARIANT_TRUE)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((std::pair<DWORD, std::u16string>{REG_DWORD, u"1"}), Value(u"EnableFullTextSearch"));
  ASSERT_EQ(S_OK, Switch(VARIANT_FALSE)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ((std::pair<DWORD, std::u16string>{REG_DWORD, u"0"}), Value(u"EnableFullTextSearch"));
  EXPECT_TRUE(Catalogs::calls.empty());
}

}  // namespace
