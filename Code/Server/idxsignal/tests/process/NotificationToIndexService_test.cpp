// The notification as the object layer starts it (an asynchronous call from the class's call factory), against
// the real full-text index service: ftindexsvc registered in a real service manager on a temporary state root and
// started by the notification's activation; this process is the data store's document source. The notified
// document's words are found, another's are not, and after the service is killed with SIGKILL a new activation
// answers the same. A program of its own: a class this process once registered for other processes stays
// published to the manager for the process's life, so the notification tests' stand-in service would answer here.
#include <ftindex/FullTextIndex.h>
#include <objsrv/KsomSection.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <Services/Services.h>
#include <TestSupport/ModuleRegistration.h>
#include <TestSupport/ServiceManagerChild.h>
#include <ftindex/FtIndexIds.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

namespace {

// A bound against a hang, not a measured time.
constexpr auto kHangBound = std::chrono::seconds(60);
// {2F7C1E93-8B4D-4C6A-9E15-3A0D6B7C58E1}: this test's document source.
constexpr CLSID kTestSource = {0x2F7C1E93, 0x8B4D, 0x4C6A, {0x9E, 0x15, 0x3A, 0x0D, 0x6B, 0x7C, 0x58, 0xE1}};

GUID Id(unsigned n) { return GUID{n, 0x1D, 0x5C, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// The documents of the data store: text content by ID.
class TestSource final : public CvObjectRoot, public IContentIndexSource {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<TestSource, IContentIndexSource>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT ReadObject(GUID* id, LONG* kind, BSTR* fileName, BSTR* properties, BSTR* content) override {
    std::lock_guard lock(mutex);
    auto found = texts.find(id->Data1);
    *kind = found == texts.end() ? 0 : 1;
    if (found == texts.end()) return S_OK;
    *fileName = SysAllocString(u"doc.txt");
    *properties = SysAllocString(u"");
    *content = SysAllocString(found->second.c_str());
    return S_OK;
  }
  static inline std::mutex mutex;
  static inline std::map<unsigned long, std::u16string> texts;
};

class NotificationToIndexServiceTest : public ::testing::Test {
 protected:
  // One root for the program: this process publishes its document source under the root it first serves from.
  static void SetUpTestSuite() { root_ = new CvTempStateRoot(); }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    store_ = Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    unsetenv("NOTIFY_SOCKET");
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_NO_FATAL_FAILURE(manager_.Start(IDXSIGNAL_SERVICE_MANAGER, kHangBound));
    ASSERT_EQ(0, CvRunProgram(IDXSIGNAL_FTINDEX_PROGRAM, "-RegServer"));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const std::u16string source = CvGuidToString(kTestSource);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, store_.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(source.c_str()),
                                            static_cast<DWORD>((source.size() + 1) * sizeof(char16_t))));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    joined_ = true;
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CvCreator<TestSource>::CreateInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kTestSource, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    if (cookie_) CoRevokeClassObject(cookie_);
    if (joined_) CoUninitialize();
    manager_.Stop();
  }

  // Notifies ids as a section does (Begin with the data store's settings, this computer), then waits for the
  // outcome through Finish, which a section never calls.
  HRESULT Notify(std::vector<GUID> ids) {
    ComPtr<IClassFactory> factory;
    HRESULT hr = DllGetClassObject(CLSID_CINotification, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    ComPtr<ICallFactory> calls;
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_ICallFactory, reinterpret_cast<void**>(&calls));
    ComPtr<AsyncICINotification> call;
    if (SUCCEEDED(hr)) {
      hr = calls->CreateCall(IID_AsyncICINotification, nullptr, IID_AsyncICINotification,
                             reinterpret_cast<IUnknown**>(&call));
    }
    if (FAILED(hr)) return hr;
    BStr none(u""), computer(u"VAULTPC"), store(store_.c_str());
    hr = call->Begin_NotifyObjects(none.Get(), none.Get(), none.Get(), none.Get(), computer.Get(), store.Get(),
                                   static_cast<LONG>(ids.size()), ids.data());
    return FAILED(hr) ? hr : call->Finish_NotifyObjects();
  }

  // The IDs (their first fields) one content term finds in this test's data store.
  std::vector<unsigned long> Search(const char16_t* text) {
    std::vector<unsigned long> found;
    ComPtr<IContentIndexQuery> query;
    ComPtr<IContentIndexTerms> terms;
    ComPtr<IContentIndexResults> results;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_ContentIndexQuery, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentIndexQuery,
                                     reinterpret_cast<void**>(&query)));
    if (!query) return found;
    EXPECT_EQ(S_OK, query->QueryInterface(IID_IContentIndexTerms, reinterpret_cast<void**>(&terms)));
    EXPECT_EQ(S_OK, query->SetScope(BStr(store_.c_str()), BStr(u"")));
    EXPECT_EQ(S_OK, terms->AddDocumentContentTerm(BStr(text), 0));
    EXPECT_EQ(S_OK, query->Start(0));
    EXPECT_EQ(S_OK, query->GetResults(&results));
    if (!results) return found;
    std::vector<GUID> buffer(kFtIndexBatch);
    HRESULT hr = S_OK;
    while (hr == S_OK) {
      ULONG got = 0;
      hr = results->Next(kFtIndexBatch, buffer.data(), &got);
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
      for (ULONG i = 0; i < got; ++i) found.push_back(buffer[i].Data1);
    }
    return found;
  }

  DWORD ServicePid() { return manager_.ServicePid(kFtIndexServiceName); }
  // Polls the manager until it has seen the service's process end (a bound against hangs, not a measured time).
  bool WaitUntilStopped() { return manager_.WaitUntilStopped(kFtIndexServiceName, kHangBound); }

  static inline CvTempStateRoot* root_ = nullptr;
  std::u16string store_;
  CvServiceManagerChild manager_;
  DWORD cookie_ = 0;
  bool joined_ = false;
};

TEST_F(NotificationToIndexServiceTest, NotifiedContentIsFoundAlsoAfterTheServiceWasKilled) {
  {
    std::lock_guard lock(TestSource::mutex);
    TestSource::texts[1] = u"a steel girder for the north bridge";
    TestSource::texts[2] = u"wooden beams and pegs";
    TestSource::texts[3] = u"a steel bolt, never notified";
  }
  ASSERT_EQ(S_OK, Notify({Id(1), Id(2)}));
  EXPECT_EQ(std::vector<unsigned long>{1}, Search(u"girder"));
  EXPECT_EQ(std::vector<unsigned long>{1}, Search(u"steel"));
  EXPECT_EQ(std::vector<unsigned long>{2}, Search(u"pegs"));

  const DWORD pid = ServicePid();
  ASSERT_NE(0u, pid);
  ASSERT_EQ(0, kill(static_cast<pid_t>(pid), SIGKILL));
  ASSERT_TRUE(WaitUntilStopped());
  // A new activation starts the service again over the same index.
  EXPECT_EQ(std::vector<unsigned long>{1}, Search(u"girder"));
  EXPECT_NE(pid, ServicePid());

  // A changed document is indexed anew: its old words are gone, its new ones found.
  {
    std::lock_guard lock(TestSource::mutex);
    TestSource::texts[2] = u"oak planks";
  }
  ASSERT_EQ(S_OK, Notify({Id(2)}));
  EXPECT_TRUE(Search(u"pegs").empty());
  EXPECT_EQ(std::vector<unsigned long>{2}, Search(u"planks"));
}

}  // namespace
