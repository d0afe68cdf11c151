// The service as its clients reach it: ftindexsvc registered in a real service manager on a temporary state
// root and started by the activation of its classes; this process is the data store's document source. Objects
// are notified, then found through the query classes in batches; a service killed in the middle of a
// notification answers consistently after its restart.
#include <ftindex/FtIndexIds.h>
#include <ftindex/FullTextIndex.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <Services/Services.h>
#include <TestSupport/ModuleRegistration.h>
#include <TestSupport/ServiceManagerChild.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bounds against a hang, not measured times.
constexpr auto kHangBound = std::chrono::seconds(60);
// {6B1D4F80-3C7E-4A29-8D5B-8F32E1CA6042}: the tests' document source.
constexpr CLSID kTestSource = {0x6B1D4F80, 0x3C7E, 0x4A29, {0x8D, 0x5B, 0x8F, 0x32, 0xE1, 0xCA, 0x60, 0x42}};

struct StoredObject {
  LONG kind;
  std::u16string fileName, properties, content;
};

// The objects of the test's data store, read by the service from this process. A gate can hold the reader at one
// read until the test lets it go.
class TestSource final : public CvObjectRoot, public IContentIndexSource, public IContentIndexSourceStore {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<TestSource, IContentIndexSource>(),
                                             CvEntry<TestSource, IContentIndexSourceStore>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT SetDataStore(BSTR dataStore) override {
    std::lock_guard lock(mutex);
    storesNamed.emplace_back(dataStore ? dataStore : u"");
    return S_OK;
  }

  HRESULT ReadObject(GUID* id, LONG* kind, BSTR* fileName, BSTR* properties, BSTR* content) override {
    const unsigned read = reads.fetch_add(1) + 1;
    if (read == holdAt.load()) {
      SetEvent(held);
      WaitForSingleObject(release, INFINITE);
    }
    std::lock_guard lock(mutex);
    auto found = objects.find(id->Data1);
    if (found == objects.end()) {
      *kind = 0;
      return S_OK;
    }
    *kind = found->second.kind;
    *fileName = SysAllocString(found->second.fileName.c_str());
    *properties = SysAllocString(found->second.properties.c_str());
    *content = found->second.kind == 1 ? SysAllocString(found->second.content.c_str()) : nullptr;
    return S_OK;
  }

  static inline std::mutex mutex;
  static inline std::map<unsigned long, StoredObject> objects;
  static inline std::vector<std::u16string> storesNamed;  // each source object made, told its data store
  static inline std::atomic<unsigned> reads{0};
  static inline std::atomic<unsigned> holdAt{0};
  static inline HANDLE held = nullptr;
  static inline HANDLE release = nullptr;
};

GUID Id(unsigned n) { return GUID{n, 0x51, 0x52, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// {6B1D4F81-3C7E-4A29-8D5B-8F32E1CA6042}: a document source that also hands over, in a filter run, every object of
// the test's data store (as a vault server does for one that made no run yet), counting its runs.
constexpr CLSID kFilteringSource = {0x6B1D4F81, 0x3C7E, 0x4A29, {0x8D, 0x5B, 0x8F, 0x32, 0xE1, 0xCA, 0x60, 0x42}};

class FilteringSource final : public CvObjectRoot,
                              public IContentIndexSource,
                              public IContentIndexSourceStore,
                              public IContentIndexSourceFilter {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<FilteringSource, IContentIndexSource>(),
                                             CvEntry<FilteringSource, IContentIndexSourceStore>(),
                                             CvEntry<FilteringSource, IContentIndexSourceFilter>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT SetDataStore(BSTR) override { return S_OK; }
  HRESULT ReadObject(GUID* id, LONG* kind, BSTR* fileName, BSTR* properties, BSTR* content) override {
    std::lock_guard lock(TestSource::mutex);
    const auto found = TestSource::objects.find(id->Data1);
    *kind = found == TestSource::objects.end() ? 0 : found->second.kind;
    if (*kind == 0) return S_OK;
    *fileName = SysAllocString(found->second.fileName.c_str());
    *properties = SysAllocString(found->second.properties.c_str());
    *content = SysAllocString(found->second.content.c_str());
    return S_OK;
  }
  HRESULT BeginFilter(DATE, DATE* started) override {
    ++runs;
    std::lock_guard lock(TestSource::mutex);
    gathered_.clear();
    for (const auto& [n, object] : TestSource::objects) gathered_.push_back(Id(static_cast<unsigned>(n)));
    *started = 1;
    return S_OK;
  }
  HRESULT NextChanged(ULONG count, GUID* ids, ULONG* got) override {
    *got = 0;
    while (*got < count && !gathered_.empty()) {
      ids[(*got)++] = gathered_.back();
      gathered_.pop_back();
    }
    return gathered_.empty() ? S_FALSE : S_OK;
  }

  static inline std::atomic<unsigned> runs{0};

 private:
  std::vector<GUID> gathered_;
};

// One temporary state root for the suite: this process publishes its document source on a socket under the root
// it first serves from, for the life of the process. Each test has a manager and a data store of its own.
class FtIndexServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suiteRoot_ = new CvTempStateRoot(); }
  static void TearDownTestSuite() {
    delete suiteRoot_;
    suiteRoot_ = nullptr;
  }

  void SetUp() override {
    store_ = Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    unsetenv("NOTIFY_SOCKET");
    ASSERT_TRUE(CvRpcLoaded());
    {
      std::lock_guard lock(TestSource::mutex);
      TestSource::objects.clear();
      TestSource::storesNamed.clear();
    }
    TestSource::reads = 0;
    TestSource::holdAt = 0;
    TestSource::held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TestSource::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NO_FATAL_FAILURE(manager_.Start(FTINDEX_SERVICE_MANAGER, kHangBound));
    ASSERT_EQ(0, CvRunProgram(FTINDEX_PROGRAM, "-RegServer"));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    const std::u16string source = CvGuidToString(kTestSource);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, store_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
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
    SetEvent(TestSource::release);
    if (cookie_) CoRevokeClassObject(cookie_);
    if (joined_) CoUninitialize();
    manager_.Stop();
    CloseHandle(TestSource::held);
    CloseHandle(TestSource::release);
  }

  static void Put(unsigned n, LONG kind, std::u16string fileName, std::u16string properties, std::u16string content) {
    std::lock_guard lock(TestSource::mutex);
    TestSource::objects[n] = {kind, std::move(fileName), std::move(properties), std::move(content)};
  }

  HRESULT Notify(const std::vector<GUID>& ids) {
    ComPtr<IContentIndexingService> service;
    HRESULT hr = CoCreateInstance(CLSID_ContentIndexingService, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IContentIndexingService, reinterpret_cast<void**>(&service));
    if (FAILED(hr)) return hr;
    hr = service->SetSource(BStr(store_.c_str()), BStr(u""));
    if (FAILED(hr)) return hr;
    return service->NotifyObjects(static_cast<ULONG>(ids.size()), const_cast<GUID*>(ids.data()));
  }

  struct Found {
    std::vector<unsigned> ids;
    std::vector<ULONG> batches;
  };
  // The objects of the test's data store one text-and-all-content term finds, in order, and the batch sizes.
  Found Search(const char16_t* text, const CLSID& clsid = CLSID_ContentIndexQuery) {
    Found found;
    ComPtr<IContentIndexQuery> query;
    ComPtr<IContentIndexTerms> terms;
    ComPtr<IContentIndexResults> results;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentIndexQuery,
                                     reinterpret_cast<void**>(&query)));
    if (!query) return found;
    EXPECT_EQ(S_OK, query->QueryInterface(IID_IContentIndexTerms, reinterpret_cast<void**>(&terms)));
    EXPECT_EQ(S_OK, query->SetScope(BStr(store_.c_str()), BStr(u"")));
    EXPECT_EQ(S_OK, query->SetFlags(0x9));
    EXPECT_EQ(S_OK, terms->AddTextAndAllContentTerm(BStr(text), 0));
    EXPECT_EQ(S_OK, query->Start(0));
    EXPECT_EQ(S_OK, query->GetResults(&results));
    if (!results) return found;
    std::vector<GUID> buffer(kFtIndexBatch);
    HRESULT hr = S_OK;
    while (hr == S_OK) {
      ULONG got = 0;
      hr = results->Next(kFtIndexBatch, buffer.data(), &got);
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
      found.batches.push_back(got);
      for (ULONG i = 0; i < got; ++i) found.ids.push_back(buffer[i].Data1);
    }
    return found;
  }

  // The same search through the one-call interface: the first batch comes with the call, the rest (if any) from
  // the enumerator it hands back.
  Found SearchInOneCall(const char16_t* text, const CLSID& clsid = CLSID_ContentIndexQuery) {
    Found found;
    ComPtr<IContentIndexSearch> search;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentIndexSearch,
                                     reinterpret_cast<void**>(&search)));
    if (!search) return found;
    BStr term(text);
    BSTR texts[] = {term.Get()};
    ULONG kinds[] = {3}, flags[] = {0};
    std::vector<GUID> buffer(kFtIndexBatch);
    ULONG got = 0;
    ComPtr<IContentIndexResults> rest;
    HRESULT hr = search->Search(BStr(store_.c_str()), BStr(u""), 0x9, 1, kinds, texts, flags, kFtIndexBatch,
                                buffer.data(), &got, &rest);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    EXPECT_EQ(hr == S_OK, rest != nullptr);
    while (SUCCEEDED(hr)) {
      found.batches.push_back(got);
      for (ULONG i = 0; i < got; ++i) found.ids.push_back(buffer[i].Data1);
      if (hr != S_OK || !rest) break;
      hr = rest->Next(kFtIndexBatch, buffer.data(), &got);
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    }
    return found;
  }

  DWORD ServicePid() { return manager_.ServicePid(kFtIndexServiceName); }

  // Polls the manager until it has seen the service's process end (a bound against hangs, not a measured time).
  bool WaitUntilStopped() { return manager_.WaitUntilStopped(kFtIndexServiceName, kHangBound); }

  // The service's process once the manager reports it running (a bound against hangs, not a measured time).
  DWORD RunningServicePid() {
    DWORD pid = 0;
    for (int i = 0; i < 3000 && (pid = ServicePid()) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  }

  static inline CvTempStateRoot* suiteRoot_ = nullptr;
  std::u16string store_;
  CvServiceManagerChild manager_;
  bool joined_ = false;
  DWORD cookie_ = 0;
};

TEST_F(FtIndexServiceTest, NotifiedObjectsAreFoundInBatchesOfAtMost1024) {
  std::vector<GUID> ids;
  for (unsigned n = 1; n <= 2100; ++n) {
    Put(n, 1, u"file" + std::u16string(n == 7 ? u"seven" : u"") + u".txt", u"common", u"plain text body");
    ids.push_back(Id(n));
  }
  // Other content: its file name and properties are searchable, its content is not read.
  Put(3000, 2, u"drawing.dwg", u"common sketch", u"hidden words");
  ids.push_back(Id(3000));
  ASSERT_EQ(S_OK, Notify(ids));
  {
    // The source learns which data store the objects are of before it reads them.
    std::lock_guard lock(TestSource::mutex);
    EXPECT_EQ((std::vector<std::u16string>{store_}), TestSource::storesNamed);
  }

  const Found all = Search(u"common");
  EXPECT_EQ(2101u, all.ids.size());
  EXPECT_EQ((std::vector<ULONG>{1024, 1024, 53}), all.batches);
  EXPECT_EQ(2101u, std::set<unsigned>(all.ids.begin(), all.ids.end()).size());
  EXPECT_EQ((std::vector<unsigned>{3000}), Search(u"sketch").ids);
  EXPECT_EQ((std::vector<unsigned>{3000}), Search(u"drawing").ids);
  EXPECT_EQ((std::vector<unsigned>{}), Search(u"hidden").ids);
  // Both query classes search the same index; an empty last batch ends a search that finds nothing.
  EXPECT_EQ((std::vector<unsigned>{7}), Search(u"fileseven", CLSID_ContentIndexQueryByCatalog).ids);
  EXPECT_EQ((std::vector<ULONG>{0}), Search(u"absent").batches);
  // The one-call search finds the same objects in the same batches, whichever class it is asked of.
  for (const char16_t* word : {u"common", u"sketch", u"hidden", u"fileseven", u"absent", u"\"common sketch\""}) {
    SCOPED_TRACE(WideToUtf8(word));
    for (const CLSID* clsid : {&CLSID_ContentIndexQuery, &CLSID_ContentIndexQueryByCatalog}) {
      const Found stepwise = Search(word, *clsid), oneCall = SearchInOneCall(word, *clsid);
      EXPECT_EQ(stepwise.ids, oneCall.ids);
      EXPECT_EQ(stepwise.batches, oneCall.batches);
    }
  }

  // A changed object is found by its new words only; a gone one no more.
  Put(7, 1, u"file.txt", u"renamed", u"new body");
  {
    std::lock_guard lock(TestSource::mutex);
    TestSource::objects.erase(8);
  }
  ASSERT_EQ(S_OK, Notify({Id(7), Id(8)}));
  EXPECT_EQ((std::vector<unsigned>{}), Search(u"fileseven").ids);
  EXPECT_EQ((std::vector<unsigned>{7}), Search(u"renamed").ids);
  EXPECT_EQ(2099u, Search(u"common").ids.size()) << "objects 7 and 8 no longer hold the word";
}

TEST_F(FtIndexServiceTest, KilledWhileIndexingAnswersConsistentlyAfterRestart) {
  std::vector<GUID> ids;
  for (unsigned n = 1; n <= 200; ++n) {
    const std::u16string tag = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)) +
                               std::u16string(1, static_cast<char16_t>(u'a' + n / 26));
    Put(n, 1, u"name" + tag + u".txt", u"prop" + tag + u" shared", u"body" + tag + u" shared");
    ids.push_back(Id(n));
  }
  TestSource::holdAt = 120;
  HRESULT notified = S_OK;
  std::thread notifier([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    notified = Notify(ids);
    CoUninitialize();
  });
  const DWORD reached = WaitForSingleObject(TestSource::held, 10 * 1000);
  const DWORD pid = ServicePid();
  const int killed = reached == WAIT_OBJECT_0 && pid ? kill(static_cast<pid_t>(pid), SIGKILL) : -1;
  SetEvent(TestSource::release);
  notifier.join();
  ASSERT_EQ(WAIT_OBJECT_0, reached) << "the service did not read the objects: " << std::hex << notified << " reads " << TestSource::reads.load();
  ASSERT_EQ(0, killed);
  EXPECT_TRUE(FAILED(notified));
  // The manager notices the end of the killed process before the service is activated again.
  ASSERT_TRUE(WaitUntilStopped());

  // The next activation starts the service again; every object is found by all of its words or by none.
  const Found shared = Search(u"shared");
  EXPECT_EQ(119u, shared.ids.size());
  for (unsigned n = 1; n <= 200; ++n) {
    const std::u16string tag = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)) +
                               std::u16string(1, static_cast<char16_t>(u'a' + n / 26));
    const bool byName = !Search((u"name" + tag).c_str()).ids.empty();
    const bool byProp = !Search((u"prop" + tag).c_str()).ids.empty();
    const bool byBody = !Search((u"body" + tag).c_str()).ids.empty();
    EXPECT_EQ(byName, byProp) << n;
    EXPECT_EQ(byName, byBody) << n;
    EXPECT_EQ(n < 120, byBody) << n;
  }
  // Notified again, the rest is indexed.
  TestSource::holdAt = 0;
  ASSERT_EQ(S_OK, Notify(ids));
  EXPECT_EQ(200u, Search(u"shared").ids.size());
}

// Objects committed while nothing indexed the data store are read by the run at the service's start; the commits
// notified after it are indexed by their notifications alone, without a run over the whole data store after each.
TEST_F(FtIndexServiceTest, TheDataStoreIsReadWholeAtTheStartAndNotAfterEachNotification) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, 0, KEY_SET_VALUE, &key));
  const std::u16string source = CvGuidToString(kFilteringSource);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, store_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                                          static_cast<DWORD>((source.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CvCreator<FilteringSource>::CreateInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kFilteringSource, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  FilteringSource::runs = 0;
  for (unsigned n = 1; n <= 20; ++n) Put(n, 1, u"early.txt", u"unnotified", u"committed before");
  for (unsigned n = 21; n <= 25; ++n) {
    SCOPED_TRACE(n);
    Put(n, 1, u"later.txt", u"notified", u"committed later");
    EXPECT_EQ(S_OK, Notify({Id(n)}));
  }
  EXPECT_EQ(20u, Search(u"unnotified").ids.size());
  EXPECT_EQ(5u, Search(u"notified").ids.size());
  EXPECT_EQ(1u, FilteringSource::runs.load());
  CoRevokeClassObject(cookie);
}

// A service killed outright is started again by the very next activation, though its manager may not have seen the
// process end yet and still names it as the service's.
TEST_F(FtIndexServiceTest, AServiceKilledOutrightIsStartedAgainByTheNextActivation) {
  ComPtr<IContentIndexingService> service;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ContentIndexingService, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IContentIndexingService, reinterpret_cast<void**>(&service)));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const DWORD killed = RunningServicePid();
    ASSERT_NE(0u, killed);
    ASSERT_EQ(0, kill(static_cast<pid_t>(killed), SIGKILL));
    service = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ContentIndexingService, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IContentIndexingService, reinterpret_cast<void**>(&service)));
    EXPECT_NE(killed, RunningServicePid());
    EXPECT_EQ(S_OK, service->SetSource(BStr(store_.c_str()), BStr(u"")));
  }
}

}  // namespace
