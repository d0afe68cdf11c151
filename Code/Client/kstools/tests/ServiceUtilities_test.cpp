// The service manager of this computer through the tools library: display names, states, dependants, start and
// stop with the wait shown as progress. A service manager daemon runs on the test's state root.
#include <KsTools/KsToolsProgress.h>
#include <KsTools/KsToolsUtilities.h>

#include <Engine/EngineServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kHangBound = std::chrono::seconds(60);

// Lets the "slow" service run.
void Release() {
  std::string root;
  CvStateRoot(&root);
  std::ofstream(root + "/release") << "go";
}

struct Progress {
  std::vector<LONG> totals, positions;
  LONG answer = 0;
  bool releaseAtFirst = false;
};

LONG Record(void* userData, LONG, LONG high, LONG position) {
  auto* progress = static_cast<Progress*>(userData);
  progress->totals.push_back(high);
  progress->positions.push_back(position);
  if (progress->releaseAtFirst && progress->positions.size() == 1) Release();
  return progress->answer;
}

// The zero-terminated names of a double-zero-terminated list.
std::set<std::u16string> NamesOf(BSTR list) {
  std::set<std::u16string> names;
  for (const char16_t* p = list; p && *p; p += std::char_traits<char16_t>::length(p) + 1) names.insert(p);
  return names;
}

class ServiceUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NOTIFY_SOCKET");
    HKEY control = nullptr;
    ASSERT_EQ(0, RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", &control));
    const std::u16string timeout = u"300";
    RegSetValueExW(control, u"WaitToKillServiceTimeout", 0, REG_SZ, reinterpret_cast<const BYTE*>(timeout.c_str()),
                   static_cast<DWORD>((timeout.size() + 1) * 2));
    RegCloseKey(control);
    manager_ = fork();
    if (manager_ == 0) {
      execl(KSTOOLS_SERVICE_MANAGER, KSTOOLS_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (FAILED(KsToolsOpenServiceManager(nullptr, &scm_, SC_MANAGER_ALL_ACCESS))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    if (scm_) CloseServiceHandle(scm_);
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
  }

  void Create(const std::u16string& name, const char* mode, const std::u16string& dependsOn = u"",
              const std::u16string& display = u"") {
    const std::u16string command = Utf8ToWide(std::string(KSTOOLS_TEST_SERVICE) + " " + mode);
    std::u16string dependencies = dependsOn;
    dependencies.push_back(u'\0');
    SC_HANDLE service = CreateServiceW(scm_, name.c_str(), display.empty() ? nullptr : display.c_str(),
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                       dependsOn.empty() ? nullptr : dependencies.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, service) << GetLastError();
    CloseServiceHandle(service);
  }

  // Polls until the service is in state (a bound against hangs, not a measured time).
  void WaitFor(const std::u16string& name, DWORD state) {
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    DWORD now = 0;
    while (SUCCEEDED(KsToolsGetServiceState(nullptr, name.c_str(), &now)) && now != state) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "state " << now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, now);
  }

  CvTempStateRoot root_;
  pid_t manager_ = -1;
  SC_HANDLE scm_ = nullptr;
};

TEST_F(ServiceUtilitiesTest, AStartShowsTheServicesWaitHintAsProgressAndAStopEndsIt) {
  ASSERT_NO_FATAL_FAILURE(Create(u"Slow", "slow", u"", u"Slow Test Service"));
  BStr display;
  ASSERT_EQ(S_OK, KsToolsGetServiceDisplayName(u"", u"Slow", &display));
  EXPECT_EQ(u"Slow Test Service", std::u16string(display.Get()));
  DWORD state = 0;
  ASSERT_EQ(S_OK, KsToolsGetServiceState(nullptr, u"Slow", &state));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), state);

  // The service stays pending until the first position is reported; the first poll then shows a second of it.
  Progress seen;
  seen.releaseAtFirst = true;
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, &seen, &Record));
  ASSERT_EQ(S_OK, KsToolsStartStopService(nullptr, u"Slow", TRUE, progress.Get()));
  WaitFor(u"Slow", SERVICE_RUNNING);
  ASSERT_GE(seen.positions.size(), 10u);
  EXPECT_EQ((std::vector<LONG>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}),
            std::vector<LONG>(seen.positions.begin(), seen.positions.begin() + 10));
  EXPECT_TRUE(std::all_of(seen.totals.begin(), seen.totals.end(), [](LONG t) { return t == 3000; }));
  EXPECT_TRUE(std::is_sorted(seen.positions.begin(), seen.positions.end()));

  ASSERT_EQ(S_OK, KsToolsStartStopService(nullptr, u"Slow", FALSE, nullptr));
  WaitFor(u"Slow", SERVICE_STOPPED);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE), KsToolsStartStopService(nullptr, u"Slow", FALSE, nullptr));
  KsToolsProgressRelease(progress.Detach());
}

TEST_F(ServiceUtilitiesTest, AProgressThatAsksToStopEndsTheWaitWhileTheStartStillSucceeds) {
  ASSERT_NO_FATAL_FAILURE(Create(u"Slow", "slow"));
  Progress seen;
  seen.answer = 1;
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, &seen, &Record));
  EXPECT_EQ(S_OK, KsToolsStartStopService(nullptr, u"Slow", TRUE, progress.Get()));
  EXPECT_EQ(1u, seen.positions.size());
  Release();
  WaitFor(u"Slow", SERVICE_RUNNING);
  KsToolsProgressRelease(progress.Detach());
}

TEST_F(ServiceUtilitiesTest, AServiceWhoseCheckpointStandsStillEndsTheWaitAtItsSecondPoll) {
  ASSERT_NO_FATAL_FAILURE(Create(u"Stuck", "stuck"));
  SC_HANDLE service = OpenServiceW(scm_, u"Stuck", SERVICE_START | SERVICE_QUERY_STATUS);
  ASSERT_NE(nullptr, service);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  Progress seen;
  ComPtr<IKSProgress> progress;
  ASSERT_EQ(S_OK, KsToolsProgressCreate(&progress, &seen, &Record));
  EXPECT_FALSE(KsToolsWaitForServiceState(service, progress.Get()));
  EXPECT_EQ(10u, seen.positions.size());  // one poll's second of progress, then the checkpoint had not moved
  CloseServiceHandle(service);
  KsToolsProgressRelease(progress.Detach());
}

TEST_F(ServiceUtilitiesTest, DependantsAreListedActiveOrInactiveEvenBeyondTheFirstBuffer) {
  ASSERT_NO_FATAL_FAILURE(Create(u"Base", "normal"));
  std::set<std::u16string> dependants;
  for (int i = 0; i < 24; ++i) {  // more names than fit in 1024 bytes of records
    const std::u16string name = u"DependantServiceWithALongName" + Utf8ToWide(std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(Create(name, "normal", u"Base"));
    dependants.insert(name);
  }
  BStr names;
  ASSERT_EQ(S_OK, KsToolsGetDependentServices(nullptr, u"Base", FALSE, &names));
  EXPECT_EQ(dependants, NamesOf(names.Get()));
  BStr active;
  EXPECT_EQ(S_FALSE, KsToolsGetDependentServices(nullptr, u"Base", TRUE, &active));
  EXPECT_EQ(nullptr, active.Get());

  ASSERT_EQ(S_OK, KsToolsStartStopService(nullptr, u"DependantServiceWithALongName3", TRUE, nullptr));
  WaitFor(u"DependantServiceWithALongName3", SERVICE_RUNNING);
  ASSERT_EQ(S_OK, KsToolsGetDependentServices(nullptr, u"Base", TRUE, &active));
  EXPECT_EQ(std::set<std::u16string>{u"DependantServiceWithALongName3"}, NamesOf(active.Get()));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST),
            KsToolsGetDependentServices(nullptr, u"Missing", TRUE, &active));
}

}  // namespace
