#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "HelperProcess.h"
#include "SyncState.h"

namespace {

class KernelObjects : public ::testing::Test {
 protected:
  CvTempStateRoot root_;
};

// Polls cond for up to two seconds.
template <class Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return cond();
}

TEST_F(KernelObjects, HandleTableRejectsClosedAndWrongHandles) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_TRUE(event && mutex);
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, event);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(SetEvent(copy)) << "the duplicate keeps the object alive";
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_TRUE(CloseHandle(copy));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(KernelObjects, AutoResetEventReleasesExactlyOneWaiterPerSet) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++released;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int expected = 1; expected <= 3; ++expected) {
    SetEvent(event);
    EXPECT_TRUE(Eventually([&] { return released == expected; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released, expected);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the set was consumed";
  CloseHandle(event);
}

TEST_F(KernelObjects, ManualResetEventStaysSignalled) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++released;
    });
  }
  SetEvent(event);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(KernelObjects, MutexIsRecursiveAndOwned) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  DWORD otherWait = 0, otherRelease = 0;
  BOOL released = TRUE;
  std::thread([&] {
    otherWait = WaitForSingleObject(mutex, 0);
    released = ReleaseMutex(mutex);
    otherRelease = GetLastError();
  }).join();
  EXPECT_EQ(otherWait, WAIT_TIMEOUT);
  EXPECT_FALSE(released);
  EXPECT_EQ(otherRelease, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex)) << "released as often as taken";
  std::thread([&] { otherWait = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(otherWait, WAIT_OBJECT_0) << "taken by a thread that then ended";
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  ReleaseMutex(mutex);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST_F(KernelObjects, SemaphoreCountsWithinLimits) {
  SetLastError(0);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE sem = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(sem, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  CloseHandle(sem);
}

TEST_F(KernelObjects, WaitForMultipleObjectsIndexRules) {
  struct Case {
    const char* what;
    bool set[3];
    BOOL waitAll;
    DWORD expected;
  } cases[] = {
      {"nothing signalled", {false, false, false}, FALSE, WAIT_TIMEOUT},
      {"lowest signalled index wins", {false, true, true}, FALSE, WAIT_OBJECT_0 + 1},
      {"wait-all needs every object", {true, false, true}, TRUE, WAIT_TIMEOUT},
      {"wait-all satisfied", {true, true, true}, TRUE, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE events[3];
    for (int i = 0; i < 3; ++i) events[i] = CreateEventW(nullptr, TRUE, c.set[i], nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, events, c.waitAll, 0), c.expected);
    for (HANDLE e : events) CloseHandle(e);
  }
}

TEST_F(KernelObjects, WaitAllTakesNothingUnlessItTakesAll) {
  HANDLE objects[2] = {CreateEventW(nullptr, FALSE, TRUE, nullptr), CreateSemaphoreW(nullptr, 0, 1, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(objects[0], 0), WAIT_OBJECT_0) << "the auto-reset event was not consumed";
  SetEvent(objects[0]);
  ReleaseSemaphore(objects[1], 1, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_TIMEOUT) << "both were consumed";
  for (HANDLE h : objects) CloseHandle(h);
}

TEST_F(KernelObjects, WaitReportsAbandonedIndexAndBadArguments) {
  HANDLE objects[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateMutexW(nullptr, FALSE, nullptr)};
  std::thread([&] { WaitForSingleObject(objects[1], 0); }).join();
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(objects[1]);

  struct Case {
    const char* what;
    DWORD count;
    std::vector<HANDLE> handles;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {"no handles", 0, {objects[0]}, FALSE, ERROR_INVALID_PARAMETER},
      {"more than 64", 65, std::vector<HANDLE>(65, objects[0]), FALSE, ERROR_INVALID_PARAMETER},
      {"unknown handle", 1, {reinterpret_cast<HANDLE>(0x7FFFFFFC)}, FALSE, ERROR_INVALID_HANDLE},
      {"same object twice in wait-all", 2, {objects[0], objects[0]}, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles.data(), c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  for (HANDLE h : objects) CloseHandle(h);
}

TEST_F(KernelObjects, NamedObjectRules) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Shutdown_DS1");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  struct Case {
    const char* what;
    HANDLE (*open)();
    DWORD error;  // last error; ERROR_SUCCESS or ERROR_ALREADY_EXISTS come with a handle
  } cases[] = {
      {"create again", [] { return CreateEventW(nullptr, FALSE, TRUE, u"Shutdown_DS1"); }, ERROR_ALREADY_EXISTS},
      {"Global prefix", [] { return OpenEventW(SYNCHRONIZE, FALSE, u"Global\\Shutdown_DS1"); }, ERROR_SUCCESS},
      {"Local prefix", [] { return OpenEventW(SYNCHRONIZE, FALSE, u"Local\\Shutdown_DS1"); }, ERROR_SUCCESS},
      {"names are case-sensitive", [] { return OpenEventW(SYNCHRONIZE, FALSE, u"SHUTDOWN_DS1"); },
       ERROR_FILE_NOT_FOUND},
      {"open as mutex", [] { return OpenMutexW(SYNCHRONIZE, FALSE, u"Shutdown_DS1"); }, ERROR_INVALID_HANDLE},
      {"create as mutex", [] { return CreateMutexW(nullptr, FALSE, u"Shutdown_DS1"); }, ERROR_INVALID_HANDLE},
      {"create as semaphore", [] { return CreateSemaphoreW(nullptr, 0, 1, u"Shutdown_DS1"); },
       ERROR_INVALID_HANDLE},
      {"other backslash", [] { return CreateEventW(nullptr, FALSE, FALSE, u"Session\\X"); }, ERROR_BAD_PATHNAME},
      {"null name", [] { return OpenEventW(SYNCHRONIZE, FALSE, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(12345);
    HANDLE h = c.open();
    EXPECT_EQ(GetLastError(), c.error);
    bool expectHandle = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
    EXPECT_EQ(h != nullptr, expectHandle);
    if (!h) continue;
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "arguments of a second create are ignored";
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "the same object";
    ResetEvent(event);
    CloseHandle(h);
  }
  CloseHandle(event);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Shutdown_DS1"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(KernelObjects, AccessRightsAreChecked) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Rights");
  HANDLE waitOnly = OpenEventW(SYNCHRONIZE, FALSE, u"Rights");
  HANDLE modifyOnly = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Rights");
  EXPECT_FALSE(SetEvent(waitOnly));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetEvent(modifyOnly));
  EXPECT_EQ(WaitForSingleObject(modifyOnly, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WaitForSingleObject(waitOnly, 0), WAIT_OBJECT_0);
  HANDLE all = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Rights");
  EXPECT_EQ(all, nullptr) << "an event is no mutex";
  for (HANDLE h : {event, waitOnly, modifyOnly}) CloseHandle(h);
}

TEST_F(KernelObjects, MutexHandleWithoutSynchronizeCannotWaitOrRelease) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"RightsMutex");
  ASSERT_NE(mutex, nullptr);
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(0, FALSE, u"RightsMutex"), nullptr) << "no rights asked, none granted";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  struct Case {
    const char* what;
    DWORD access;
  } cases[] = {
      {"query state", MUTEX_MODIFY_STATE},
      {"read control", READ_CONTROL},
      {"generic read", GENERIC_READ},
      {"generic write", GENERIC_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = OpenMutexW(c.access, FALSE, u"RightsMutex");
    ASSERT_NE(h, nullptr);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(h)) << "the failed wait took nothing";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(h);
  }
  HANDLE executable = OpenMutexW(GENERIC_EXECUTE, FALSE, u"RightsMutex");
  EXPECT_EQ(WaitForSingleObject(executable, 0), WAIT_OBJECT_0) << "generic execute includes SYNCHRONIZE";
  EXPECT_TRUE(ReleaseMutex(executable));
  CloseHandle(executable);
  CloseHandle(mutex);
}

TEST_F(KernelObjects, WaitOnCurrentProcessTimesOut) {
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 1), WAIT_TIMEOUT) << "the caller's process has not ended";
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE both[2] = {GetCurrentProcess(), event};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 1), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(KernelObjects, HandleTagBitsNameTheSameObject) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  for (uintptr_t tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE(tag);
    HANDLE tagged = reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | tag);
    EXPECT_TRUE(SetEvent(tagged));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(tagged, 0), WAIT_TIMEOUT);
  }
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | 3)));
  EXPECT_FALSE(CloseHandle(event)) << "closed through its tagged value";
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(3)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KernelObjects, SecondCreateOfNamedMutexIgnoresInitialOwner) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"KSOM_DS_EXCLUSIVE_X");
  DWORD createError = 0, waitResult = 0;
  std::thread([&] {
    HANDLE again = CreateMutexW(nullptr, TRUE, u"KSOM_DS_EXCLUSIVE_X");
    createError = GetLastError();
    waitResult = WaitForSingleObject(again, 0);
    CloseHandle(again);
  }).join();
  EXPECT_EQ(createError, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(waitResult, WAIT_TIMEOUT) << "still owned by the first creator";
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexOfKilledProcessIsAbandoned) {
  HelperProcess helper("hold-mutex", "DAV_UPGRADE_X");
  ASSERT_TRUE(helper.Started());
  ASSERT_EQ(helper.ReadLine(), "ready");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"DAV_UPGRADE_X");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    helper.Kill();
  });
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED) << "a waiter notices the owner's death";
  killer.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// The file behind a named object.
std::string ObjectFile(const char* name) {
  std::string dir;
  EXPECT_EQ(CvStateDir("run/objects", &dir), static_cast<DWORD>(ERROR_SUCCESS));
  return dir + "/" + name;
}

// Rewrites every record of pid `from` in the named object's page to `to`, as a process id reused by
// another process would read (the page is edited directly; no process uses the object meanwhile).
bool ForgePid(const char* name, pid_t from, pid_t to) {
  int fd = open(ObjectFile(name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  void* page = mmap(nullptr, cvsync::kStatePageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (page == MAP_FAILED) return false;
  auto* s = static_cast<CvSyncState*>(page);
  bool owner = s->ownerPid == from;
  if (owner) s->ownerPid = to;
  for (uint32_t i = 0; i < s->holderCount && i < cvsync::kMaxHolders; ++i) {
    if (s->holders[i].pid == from) s->holders[i].pid = to;
  }
  munmap(page, cvsync::kStatePageSize);
  return owner;
}

TEST_F(KernelObjects, MutexOwnerDeathIsSeenWhenItsPidNamesAnotherProcess) {
  HelperProcess owner("hold-mutex", "PidReuse_X");
  ASSERT_EQ(owner.ReadLine(), "ready");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"PidReuse_X");
  ASSERT_NE(mutex, nullptr);
  HelperProcess stranger("create-event", "PidReuse_Other");  // alive, and never owned the mutex
  ASSERT_EQ(stranger.ReadLine(), "0");
  owner.Kill();
  owner.Wait();
  ASSERT_TRUE(ForgePid("PidReuse_X", owner.Pid(), stranger.Pid()));
  EXPECT_EQ(WaitForSingleObject(mutex, 3000), WAIT_ABANDONED) << "the owner's process is gone, its pid lives on";
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, MutexOwnerInAnotherPidNamespaceIsSeenDying) {
  HelperProcess owner("hold-mutex-pidns", "PidNamespace_X");
  std::string line = owner.ReadLine();
  if (line == "unsupported") GTEST_SKIP() << "no pid namespace can be made here";
  ASSERT_EQ(line, "ready");
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"PidNamespace_X");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  owner.Kill();  // its child, the owner, is killed with it
  owner.Wait();
  EXPECT_EQ(WaitForSingleObject(mutex, 3000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(KernelObjects, ObjectFilesOfEndedProcessesAreSwept) {
  {
    HelperProcess owner("hold-mutex", "Stale_X");
    ASSERT_EQ(owner.ReadLine(), "ready");
    owner.Kill();
    owner.Wait();
  }
  struct stat st;
  ASSERT_EQ(stat(ObjectFile("Stale_X").c_str(), &st), 0) << "a killed process closes nothing";
  HelperProcess next("set-event", "Missing_X");
  EXPECT_EQ(next.Wait(), 1) << "no such event";
  EXPECT_NE(stat(ObjectFile("Stale_X").c_str(), &st), 0) << "swept by the next process using named objects";
}

TEST_F(KernelObjects, EventSetInAnotherProcessWakesWaiter) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"DAVSHUTDOWN_X");
  HelperProcess helper("set-event", "DAVSHUTDOWN_X");
  ASSERT_TRUE(helper.Started());
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(helper.Wait(), 0);
  CloseHandle(event);
}

TEST_F(KernelObjects, NamedObjectLivesWhileAnyProcessHoldsIt) {
  {
    HelperProcess helper("create-event", "Shared_X");
    ASSERT_EQ(helper.ReadLine(), "0") << "new object";
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Shared_X");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(event);
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"Shared_X");
    EXPECT_NE(opened, nullptr);
    CloseHandle(opened);
    helper.CloseInput();
    EXPECT_EQ(helper.Wait(), 0);
  }
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"Shared_X"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"Shared_X");
  HelperProcess second("create-event", "Shared_X");
  EXPECT_EQ(second.ReadLine(), std::to_string(ERROR_ALREADY_EXISTS));
  second.CloseInput();
  second.Wait();
  CloseHandle(mine);
}

}  // namespace
