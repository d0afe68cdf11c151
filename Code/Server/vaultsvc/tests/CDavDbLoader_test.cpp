// The database preloader over the real object layer and engine: which installed data stores it loads at start,
// how later loads and closes reach its load threads, and that a stop ends them, also while they wait to open.
#include "CDavDbLoader.h"
#include "CKSLocalServer.h"
#include "KsProductRoot.h"
#include "VaultServerProcess.h"

#include <objsrv/KsomServer.h>
#include <userdb/UserDatabase.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// A bound against a hang, not a measured time.
constexpr auto kHangBound = std::chrono::seconds(60);

class DbLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_ENGINE_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_SCRIPT_MODULE));
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    joined_ = true;
    KsReadProductRoot();
    stores_ = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores";
    ASSERT_EQ(ERROR_SUCCESS, SetKey(std::u16string(KsGetProductRoot()) + u"\\Server"));
    ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  }
  void TearDown() override {
    loader_.reset();  // its threads end before the user database goes
    KsShutdownUserDatabase();
    if (joined_) CoUninitialize();
  }

  // Creates (or opens) a key below HKLM; with a value name, sets that value (DWORD or text).
  LSTATUS SetKey(const std::u16string& path, const char16_t* name = nullptr, const DWORD* number = nullptr,
                 const char16_t* text = nullptr) {
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    if (name && number) {
      status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(number), sizeof *number);
    } else if (name && text) {
      status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
    return status;
  }

  // A data store of the embedded engine, as the server creates its default one.
  void CreateDataStore(const std::u16string& name) {
    ComPtr<IKSServer> server;
    ASSERT_EQ(S_OK,
              CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&server)));
    const std::u16string folder = Utf8ToWide(root_.path()) + u"/" + name;
    ASSERT_EQ(S_OK, server->CreateDataStore(BStr(name).Get(), BStr(folder + u"/streams").Get(),
                                            BStr(folder + u"/data").Get(), BStr(u"").Get()));
  }

  // Waits (bounded) until the load of name is in the state `reached` asks for.
  bool Until(const std::u16string& name, const std::function<bool(const CDavDbLoader::LoadState&)>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!reached(loader_->State(name))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  static bool Serving(const CDavDbLoader::LoadState& s) { return s.running && s.cached; }
  static bool Ended(const CDavDbLoader::LoadState& s) { return s.ended; }

  // Stops the loader as the server's stop does; true when its load threads ended within the bound.
  bool StopLoads() {
    loader_->StopController();
    DWORD waited = 0;
    HRESULT hr = 1;
    while (hr == 1 && waited < 60000) hr = loader_->WaitForLoadThreads(&waited, 3200);
    return hr == 0;
  }

  CvTempStateRoot root_;
  bool joined_ = false;
  std::u16string stores_;
  std::unique_ptr<CDavDbLoader> loader_ = std::make_unique<CDavDbLoader>();
};

TEST_F(DbLoaderTest, StartLoadsEveryInstalledDataStoreThatAsksForItAndKeepsItOpen) {
  ASSERT_NO_FATAL_FAILURE(CreateDataStore(u"Main"));
  const DWORD off = 0;
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\_Template"));
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Quiet", u"CacheLoad", &off));
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Ghost"));  // installed, but no data store behind it

  ASSERT_EQ(S_OK, loader_->Init());
  ASSERT_TRUE(Until(u"Main", Serving));
  ASSERT_TRUE(Until(u"Ghost", Ended));
  EXPECT_TRUE(FAILED(loader_->State(u"Ghost").exitCode));
  EXPECT_FALSE(loader_->State(u"_Template").known);
  EXPECT_FALSE(loader_->State(u"Quiet").known);

  // A later load of a data store that does not ask for it is dropped; requests are served in order, so once a load
  // queued after it has started, it was seen.
  EXPECT_EQ(S_OK, loader_->LoadDataStore(u"Quiet", 0));
  EXPECT_EQ(S_OK, loader_->LoadDataStore(u"main", 0));  // another name: letter case counts
  ASSERT_TRUE(Until(u"main", [](const CDavDbLoader::LoadState& s) { return s.known; }));
  EXPECT_FALSE(loader_->State(u"Quiet").known);
  EXPECT_EQ(1u, loader_->State(u"Main").threads);

  EXPECT_TRUE(StopLoads());
  const auto main = loader_->State(u"Main");
  EXPECT_TRUE(main.ended);
  EXPECT_EQ(S_OK, main.exitCode);
}

TEST_F(DbLoaderTest, ACacheLoadValueOfAnotherTypeFailsTheStart) {
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Main", u"CacheLoad", nullptr, u"1"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), loader_->Init());
}

TEST_F(DbLoaderTest, ClosesReachTheLoadThreadAndALaterLoadStartsANewOne) {
  ASSERT_NO_FATAL_FAILURE(CreateDataStore(u"Main"));
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Ghost"));  // installed, but no data store behind it
  ASSERT_EQ(S_OK, loader_->Init());
  ASSERT_TRUE(Until(u"Main", Serving));
  ASSERT_TRUE(Until(u"Ghost", Ended));
  // A second load of a data store that is open starts nothing (requests are served in order: once the load queued
  // after it has started a thread, it was seen).
  EXPECT_EQ(S_OK, loader_->LoadDataStore(u"Main", 0));
  EXPECT_EQ(S_OK, loader_->LoadDataStore(u"Ghost", 0));
  ASSERT_TRUE(Until(u"Ghost", [](const CDavDbLoader::LoadState& s) { return s.threads == 2; }));
  EXPECT_EQ(1u, loader_->State(u"Main").threads);

  HANDLE thread = reinterpret_cast<HANDLE>(1);
  EXPECT_EQ(S_OK, loader_->CloseDataStore(u"Nothing", &thread));
  EXPECT_EQ(nullptr, thread);
  ASSERT_EQ(S_OK, loader_->CloseDataStore(u"Main", &thread));
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));  // the loader keeps the handle
  ASSERT_TRUE(Until(u"Main", Ended));
  EXPECT_EQ(1u, loader_->State(u"Main").threads);

  EXPECT_EQ(S_OK, loader_->LoadDataStore(u"Main", 0));
  ASSERT_TRUE(Until(u"Main", [](const CDavDbLoader::LoadState& s) { return s.threads == 2 && Serving(s); }));
  // A queued close ends it too.
  EXPECT_EQ(S_OK, loader_->CloseDataStore(u"Main", nullptr));
  ASSERT_TRUE(Until(u"Main", Ended));
  EXPECT_TRUE(StopLoads());
}

TEST_F(DbLoaderTest, AStopEndsALoadStillWaitingToOpen) {
  ASSERT_NO_FATAL_FAILURE(CreateDataStore(u"Main"));
  const DWORD off = 0;
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Main", u"CacheLoad", &off));
  ASSERT_EQ(S_OK, loader_->Init());
  const DWORD on = 1;
  ASSERT_EQ(ERROR_SUCCESS, SetKey(stores_ + u"\\Main", u"CacheLoad", &on));
  // An hour's delay: only the stop ends it.
  ASSERT_EQ(S_OK, loader_->LoadDataStore(u"Main", 3600000));
  ASSERT_TRUE(Until(u"Main", [](const CDavDbLoader::LoadState& s) { return s.active; }));
  EXPECT_TRUE(StopLoads());
  const auto main = loader_->State(u"Main");
  EXPECT_TRUE(main.ended);
  EXPECT_FALSE(main.cached);
  EXPECT_EQ(S_OK, main.exitCode);
}

TEST_F(DbLoaderTest, ALoaderThatDoesNotRunTakesNoRequestsButHandsOutTheStoppingFlag) {
  EXPECT_EQ(S_FALSE, loader_->LoadDataStore(u"Main", 0));
  EXPECT_EQ(S_FALSE, loader_->CloseDataStore(u"Main", nullptr));
  EXPECT_EQ(S_FALSE, loader_->Stop());
  void* flag = nullptr;
  ASSERT_EQ(S_OK, loader_->GetHandle(&flag));
  ASSERT_NE(nullptr, flag);
  EXPECT_EQ(0, *static_cast<const unsigned char*>(flag));
  loader_->SetStopping();
  EXPECT_EQ(1, *static_cast<const unsigned char*>(flag));
  // Without installed data stores the start has nothing to load.
  EXPECT_EQ(S_OK, loader_->Init());
  EXPECT_EQ(S_OK, loader_->Stop());
  loader_->StopController();
  EXPECT_EQ(S_FALSE, loader_->LoadDataStore(u"Main", 0));
}

}  // namespace
