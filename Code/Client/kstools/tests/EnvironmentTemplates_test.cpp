// The calls the library makes of the template class and the full-text filter, which are installed beside the vault
// server: a recording stand-in of each is registered in this process for the test.
#include <KsTools/KsToolsTemplates.h>

#include "IKSArchiveCommandSet.h"
#include "IKSTemplateCommandSet.h"
#include "VaultComputers.h"

#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>
#include <Rpc/Rpc.h>

#include <Base/StateRoot.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#define NO_DISPATCH                                                                                   \
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                                      \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                         \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }        \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                                 \
  }                                                                                                   \
  HRESULT Reserved7() override { return E_NOTIMPL; }                                                  \
  HRESULT Reserved8() override { return E_NOTIMPL; }                                                  \
  HRESULT Reserved9() override { return E_NOTIMPL; }

// What the stand-ins were told, and what they answer.
struct Script {
  int made = 0;
  HRESULT load = S_OK;
  VARIANT_BOOL flags[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
  std::vector<std::string> calls;
  std::u16string loaded;
  LONG value = -1;
  std::u16string exportArguments;
  std::u16string filterArguments;
};
Script* script = nullptr;

class TemplateStandIn final : public CvObjectRoot,
                              public IKSEnvTemplate,
                              public IKSEnvTemplateInfo,
                              public IKSEnvTemplateInfo2,
                              public IKSEnvTemplateExport {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {
        CvEntryAs<TemplateStandIn, IKSEnvTemplate>(IID_IKSEnvTemplate),
        CvEntryAs<TemplateStandIn, IKSEnvTemplateInfo>(IID_IKSEnvTemplateInfo),
        CvEntryAs<TemplateStandIn, IKSEnvTemplateInfo2>(IID_IKSEnvTemplateInfo2),
        CvEntryAs<TemplateStandIn, IKSEnvTemplateExport>(IID_IKSEnvTemplateExport), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    ++script->made;
    return CvCreator<TemplateStandIn>::CreateInstance(outer, iid, ppv);
  }
  NO_DISPATCH
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT ApplyTemplate(IKSDocumentRepository* repository) override {
    script->calls.push_back(repository ? "apply" : "apply without a vault");
    return S_OK;
  }
  HRESULT LoadTemplate(VARIANT file) override {
    script->calls.push_back("load");
    if (file.vt == VT_BSTR) script->loaded = file.bstrVal;
    return script->load;
  }
  HRESULT get_FirstFlag(VARIANT_BOOL* flag) override { return Flag(0, flag); }
  HRESULT get_SecondFlag(VARIANT_BOOL* flag) override { return Flag(1, flag); }
  HRESULT get_ThirdFlag(VARIANT_BOOL* flag) override { return Flag(2, flag); }
  HRESULT ExportTemplate(LONG value, BSTR computer, BSTR dataStore, BSTR destination, BSTR* path) override {
    script->value = value;
    script->exportArguments = std::u16string(computer ? computer : u"") + u"|" + dataStore + u"|" + destination;
    *path = SysAllocString(u"/backups/Main.vet");
    return S_OK;
  }

 private:
  HRESULT Flag(int which, VARIANT_BOOL* flag) {
    script->calls.push_back("flag " + std::to_string(which + 1));
    *flag = script->flags[which];
    return S_OK;
  }
};

class FilterStandIn final : public CvObjectRoot, public IKSFullTextFilter {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<FilterStandIn, IKSFullTextFilter>(IID_IKSFullTextFilter),
                                             CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    return CvCreator<FilterStandIn>::CreateInstance(outer, iid, ppv);
  }
  HRESULT Run(BSTR path, LONG second, LONG third) override {
    script->filterArguments = std::u16string(path) + u"|" + std::u16string(1, char16_t(u'0' + second)) + u"|" +
                              std::u16string(1, char16_t(u'0' + third));
    return S_FALSE;
  }
};

class EnvironmentTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    Register(CLSID_ArchiveTemplateCommandSet, &TemplateStandIn::Create);
    Register(CLSID_FullTextFilter, &FilterStandIn::Create);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    CoUninitialize();
    script = nullptr;
  }
  void Register(REFCLSID clsid, CvCreateFunction create) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
  }

  CvTempStateRoot root_;
  Script script_;
  std::vector<DWORD> cookies_;
};

TEST_F(EnvironmentTemplatesTest, TheTemplateFlagsAreReadInOrderAndTheSecondOnlyAfterTheFirst) {
  const struct {
    const char* what;
    VARIANT_BOOL flags[3];
    VARIANT_BOOL expected[3];
    std::vector<std::string> calls;
  } cases[] = {
      {"all set", {VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE}, {VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE},
       {"load", "flag 1", "flag 2", "flag 3"}},
      {"first not set: the second is not read", {VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE},
       {VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE}, {"load", "flag 1", "flag 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script_.calls.clear();
    std::copy(std::begin(c.flags), std::end(c.flags), script_.flags);
    VARIANT_BOOL first = 7, second = 7, third = 7;
    EXPECT_EQ(S_OK, KsToolsEnvTemplateGetParams(u"/in/site.vet", &first, &second, &third, nullptr));
    EXPECT_EQ(c.expected[0], first);
    EXPECT_EQ(c.expected[1], second);
    EXPECT_EQ(c.expected[2], third);
    EXPECT_EQ(c.calls, script_.calls);
    EXPECT_EQ(u"/in/site.vet", script_.loaded);
  }
  // A null out is refused before anything is made; the outs before it keep their preset.
  script_.made = 0;
  VARIANT_BOOL first = 7, second = 7;
  EXPECT_EQ(E_POINTER, KsToolsEnvTemplateGetParams(u"/in/site.vet", &first, &second, nullptr, nullptr));
  EXPECT_EQ(VARIANT_TRUE, first);
  EXPECT_EQ(VARIANT_FALSE, second);
  EXPECT_EQ(0, script_.made);
  // A file that cannot be loaded is the answer.
  script_.load = E_ACCESSDENIED;
  VARIANT_BOOL third = 7;
  EXPECT_EQ(E_ACCESSDENIED, KsToolsEnvTemplateGetParams(u"/in/bad.vet", &first, &second, &third, nullptr));
}

TEST_F(EnvironmentTemplatesTest, AnExportForThisComputerRunsHereWithTheCallersValue) {
  BStr path;
  ASSERT_EQ(S_OK, KsToolsExportEnvTemplate(42, nullptr, u"Main", u"/backups", nullptr, &path, nullptr));
  EXPECT_EQ(42, script_.value);
  EXPECT_EQ(u"|Main|/backups", script_.exportArguments);
  EXPECT_EQ(u"/backups/Main.vet", std::u16string(path.View()));
  EXPECT_EQ(E_INVALIDARG, KsToolsExportEnvTemplate(0, nullptr, u"Main", u"", nullptr, &path, nullptr));
  EXPECT_FALSE(path.Get());
  EXPECT_EQ(E_INVALIDARG, KsToolsExportEnvTemplate(0, nullptr, nullptr, u"/backups", nullptr, &path, nullptr));
  EXPECT_EQ(E_POINTER, KsToolsExportEnvTemplate(0, nullptr, u"Main", u"/backups", nullptr, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, KsToolsImportEnvTemplate(nullptr, nullptr, u"", u"/in/site.vet", nullptr, nullptr));
}

TEST_F(EnvironmentTemplatesTest, TheFullTextFilterGetsThePathAndBothArgumentsAndItsAnswerIsReturned) {
  EXPECT_EQ(S_FALSE, KsToolsExecuteFTFilter(9, u"/in/a.txt", 1, 2, nullptr));
  EXPECT_EQ(u"/in/a.txt|1|2", script_.filterArguments);
}

TEST(EnvironmentTemplatesAbsentTest, WithoutTheInstalledClassesNothingIsReportedDone) {
  CvTempStateRoot root;  // the classes are looked up in a registry of the test's own
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  BStr path;
  VARIANT_BOOL first, second, third;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, KsToolsExportEnvTemplate(0, nullptr, u"Main", u"/backups", nullptr, &path, nullptr));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, KsToolsEnvTemplateGetParams(u"/in/a.vet", &first, &second, &third, nullptr));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, KsToolsExecuteFTFilter(0, u"/in/a.txt", 0, 0, nullptr));
  CoUninitialize();
}


// Importing runs against a vault opened through a vault server, here of another computer as its administrator: a
// file that cannot be loaded is the answer and nothing is applied; a loaded one is applied to the reopened vault.
TEST(EnvironmentTemplateImportTest, OnlyALoadedTemplateIsAppliedToTheVault) {
  CvTempStateRoot root;
  ASSERT_TRUE(CvRpcLoaded());
  ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test"));
  ASSERT_TRUE(kstools_test::RegisterVaultServer());  // the modules that carry the calls, as installed
  kstools_test::OtherComputer other(root.path(), "pw");
  ASSERT_TRUE(other.ok()) << other.Log();
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"dave", u"pw"));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    Script played;
    script = &played;
    ComPtr<DKSServer> server;
    ASSERT_EQ(S_OK, KsToolsConnectToServer(u"VaultB", &server));
    ComPtr<IDispatch> found;
    ComPtr<DKSDataStore> store;
    ASSERT_EQ(S_OK, server->GetDataStore(BStr(u"Main").Get(), &found));
    ASSERT_EQ(S_OK, found.As(&store));
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&TemplateStandIn::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ArchiveTemplateCommandSet, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    played.load = E_FAIL;
    EXPECT_EQ(E_FAIL, KsToolsImportEnvTemplate(u"VaultB", u"Main", u"Main", u"/in/broken.vet", nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"load"}), played.calls) << played.made;
    played.calls.clear();
    played.load = S_OK;
    EXPECT_EQ(S_OK, KsToolsImportEnvTemplate(u"VaultB", u"Main", u"Main", u"/in/site.vet", nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"load", "apply"}), played.calls);
    EXPECT_EQ(u"/in/site.vet", played.loaded);
    CoRevokeClassObject(cookie);
    script = nullptr;
  }
  CoUninitialize();
}

}  // namespace
