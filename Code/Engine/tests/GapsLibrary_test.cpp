// The engine library announcements a data server makes to the object layer's library sink.
#include "LibraryAnnouncer.h"
#include "ServerFixture.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <string>
#include <vector>

namespace {

constexpr CLSID kObjectLayerServer = {0x67CB6C81, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Stands in for the object layer's server: answers only its library sink and records the calls.
class FakeServer : public CvObjectRoot, public IKSQuarrystoreLibraryInfoSink {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<FakeServer, IKSQuarrystoreLibraryInfoSink>(),
                                             CvEntryAs<FakeServer, IKSQuarrystoreLibraryInfoSink>(IID_IUnknown),
                                             CvEndEntry()};
    return table;
  }
  HRESULT LibraryLoaded(BSTR keyPath, LONG type, BSTR library) override {
    Calls().push_back("loaded " + WideToUtf8(keyPath) + " " + std::to_string(type) + " " + WideToUtf8(library));
    return S_OK;
  }
  HRESULT LibraryUnloaded(BSTR keyPath, BSTR library) override {
    Calls().push_back("unloaded " + WideToUtf8(keyPath) + " " + WideToUtf8(library));
    return E_FAIL;  // a failing sink never fails the data server
  }
};

class LibrarySinkTest : public ServerBackendFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ServerFixture::SetUp();
    ComPtr<IUnknown> factory;
    ASSERT_EQ(CvClassFactory::Make(&CvCreator<FakeServer>::CreateInstance, IID_IUnknown,
                                   reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(kObjectLayerServer, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
    Calls().clear();
  }
  void TearDown() override {
    server.Reset();
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  DWORD cookie_ = 0;
};

TEST_P(LibrarySinkTest, BindingAndReleasingAreAnnounced) {
  const std::string keyText = WideToUtf8(key);
  const std::string library = OnServer() ? "11 qs5sql.dll" : "10 qs5.dll", name = library.substr(3);
  CreateAndOpen();
  EXPECT_EQ(server->Close(), S_OK);
  EXPECT_EQ(server->Close(), S_OK);
  ASSERT_EQ(server->Open(TestBstr(key), TestBstr(u"V1")), S_OK);
  server.Reset();  // the last release unbinds
  EXPECT_EQ(Calls(), (std::vector<std::string>{"loaded " + keyText + " " + library, "unloaded " + keyText + " " + name,
                                               "loaded " + keyText + " " + library,
                                               "unloaded " + keyText + " " + name}));
}

INSTANTIATE_TEST_SUITE_P(Backends, LibrarySinkTest, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres),
                         StoreBackendName);

TEST(LibraryAnnouncerTest, EngineTypesFollowTheLibraryTable) {
  struct Case {
    const char16_t* name;
    long type;
  } cases[] = {{u"qs5.dll", 10}, {u"QS3SQL.DLL", 8}, {u"qs5ora.dll", 12}, {u"Quorvel.dll", 7},
               {u"QuorvelORA.dll", 9}, {u"qs5.so", 0}, {u"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(LibraryAnnouncer::EngineType(c.name), c.type);
  }
}

}  // namespace
