// The database loader client: forwarding to the host's loader, the named-event fallback, and the message-pumping
// wait with its idle and total limits.
#include "CDavDbLoaderClient.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Sync/Event.h>
#include <Sync/KernelObject.h>
#include <Sync/Message.h>
#include <Sync/Thread.h>
#include <Sync/Wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A host loader that answers CloseDataStore with `result` and `handle`, recording the calls.
struct FakeLoader final : IDavDbLoader {
  HRESULT result = 0;
  HANDLE handle = nullptr;
  std::u16string log;
  HRESULT GetHandle(void** out) override {
    *out = this;
    return S_OK;
  }
  HRESULT LoadDataStore(const OLECHAR* name, DWORD delay) override {
    log += u"load " + std::u16string(name) + (delay ? u" later;" : u" now;");
    return 1;
  }
  HRESULT CloseDataStore(const OLECHAR* name, HANDLE* thread) override {
    log += u"close " + std::u16string(name) + (thread ? u" wait;" : u" queue;");
    if (thread) *thread = handle;
    return result;
  }
  HRESULT Stop() override { return 0; }
};

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(DbLoaderClient, EventNames) {
  struct Case {
    const char16_t* prefix;
    const char16_t* name;
    bool ok;
    std::u16string expected;
  } cases[] = {
      {u"DAVShutdown_", u"Corp\\Main", true, u"DAVSHUTDOWN_CORP_MAIN"},
      {u"DAVDatabaseClosed_", u"Corp\\Main", true, u"DAVDATABASECLOSED_CORP_MAIN"},
      {u"DAVDatabaseClosed_", nullptr, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ok);
    OLECHAR out[264] = {};
    EXPECT_EQ(c.ok, KsMakeDatabaseEventName(c.prefix, c.name, out));
    EXPECT_EQ(c.expected, std::u16string(out));
  }
  std::u16string longest(245, u'x');
  OLECHAR out[264];
  EXPECT_TRUE(KsMakeDatabaseEventName(u"DAVDatabaseClosed_", longest.c_str(), out));
  EXPECT_FALSE(KsMakeDatabaseEventName(u"DAVDatabaseClosed_", (longest + u"x").c_str(), out));
}

TEST(DbLoaderClient, WithoutALoaderTheOperationsReportNotRunning) {
  CDavDbLoaderClient client(nullptr);
  void* handle = nullptr;
  EXPECT_EQ(E_FAIL, client.GetHandle(&handle));
  EXPECT_EQ(1, client.LoadDataStore(u"Main", 0));
  EXPECT_EQ(1, client.CloseDataStore(u"Main", nullptr));
  EXPECT_EQ(1, client.Stop());
  client.LoadDatabase(u"Main", 10000);  // nothing to do, nothing fails
}

class DbLoaderEvents : public ::testing::Test {
 protected:
  HANDLE Make(const char16_t* name) { return CreateEventW(nullptr, TRUE, FALSE, name); }
  CvTempStateRoot root_;
};

TEST_F(DbLoaderEvents, FallbackSetsShutdownAndWaitsForClosed) {
  HANDLE shutdown = Make(u"DAVSHUTDOWN_CORP_MAIN");
  HANDLE closed = Make(u"DAVDATABASECLOSED_CORP_MAIN");
  std::thread holder([&] {
    WaitForSingleObject(shutdown, 5000);
    SetEvent(closed);
  });
  FakeLoader notRunning;
  notRunning.result = 1;
  CDavDbLoaderClient client(&notRunning, 5000, 5000);
  DWORD start = GetTickCount();
  client.CloseDatabaseInServer(u"Corp\\Main");
  holder.join();
  EXPECT_LT(GetTickCount() - start, 4000u);
  EXPECT_TRUE(IsSet(closed));
  EXPECT_EQ(u"close Corp\\Main wait;", notRunning.log);
  CloseHandle(shutdown);
  CloseHandle(closed);
}

TEST_F(DbLoaderEvents, MissingEventsEndAtOnce) {
  CDavDbLoaderClient client(nullptr, 5000, 5000);
  DWORD start = GetTickCount();
  client.CloseDatabaseInServer(u"Nobody");  // neither event exists
  HANDLE shutdown = Make(u"DAVSHUTDOWN_HALF");
  client.CloseDatabaseInServer(u"half");  // no closed event: shutdown set, no wait
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_TRUE(IsSet(shutdown));
  CloseHandle(shutdown);
}

TEST_F(DbLoaderEvents, LoaderThatHoldsNothingTouchesNoEvent) {
  HANDLE shutdown = Make(u"DAVSHUTDOWN_MAIN");
  FakeLoader idle;  // 0 with a null handle
  CDavDbLoaderClient client(&idle, 5000, 5000);
  client.CloseDatabaseInServer(u"Main");
  EXPECT_FALSE(IsSet(shutdown));
  EXPECT_EQ(u"close Main wait;", idle.log);

  FakeLoader loading;  // 0 with the load thread's handle: waits for it, events untouched
  HANDLE thread = Make(nullptr);
  loading.handle = thread;
  std::thread ender([&] { SetEvent(thread); });
  CDavDbLoaderClient waiting(&loading, 5000, 5000);
  waiting.CloseDatabaseInServer(u"Main");
  ender.join();
  EXPECT_FALSE(IsSet(shutdown));
  CloseHandle(thread);
  CloseHandle(shutdown);
}

TEST_F(DbLoaderEvents, PumpingWaitOutlastsMessagesButNotTheTotalLimit) {
  HANDLE never = Make(nullptr);
  CDavDbLoaderClient client(nullptr, 150, 600);
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, 0);  // this thread gets its queue
  DWORD self = GetCurrentThreadId();
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) {
      PostThreadMessageW(self, 0x8001, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  DWORD start = GetTickCount();
  EXPECT_EQ(WAIT_TIMEOUT, client.PumpingWait(never));
  DWORD elapsed = GetTickCount() - start;
  stop = true;
  poster.join();
  EXPECT_GE(elapsed, 550u);  // messages kept it past the idle limit
  EXPECT_LT(elapsed, 1500u);  // the total limit ended it

  start = GetTickCount();
  EXPECT_EQ(WAIT_TIMEOUT, client.PumpingWait(never));  // no messages: ends after the idle limit
  EXPECT_LT(GetTickCount() - start, 500u);
  CloseHandle(never);
}

TEST(DbLoaderClient, ProcessClientHasNoLoaderInATestProgram) {
  EXPECT_EQ(nullptr, KsGetDbLoaderClient().Loader());
  KsLoadDatabase(u"Main", 0);
}

}  // namespace
