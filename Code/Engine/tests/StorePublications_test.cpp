// File steps that processes recorded with their commits and did not run: opening the store runs those whose
// process is gone, and leaves those of a process that may still run them: this process, or a process on another
// machine that shares the store (which this machine cannot see).
#include "StoreBackends.h"
#include "StoreRows.h"
#include "StreamStaging.h"

#include <Base/StateRoot.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class StorePublicationsTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  HRESULT OpenStore(bool create, std::shared_ptr<Store>* out) {
    if (GetParam() == StoreBackend::Sqlite) return Store::Open(root.path() + "/vault.hdb", create, out);
    return Store::OpenServer(account.Account(), schema, create, out);
  }

  CvTempStateRoot root;
  PgTestAccount account = GetParam() == StoreBackend::Postgres ? PgTestAccount::Make() : PgTestAccount{};
  std::u16string schema = Utf8ToWide(PgUniqueName("store"));
};

}  // namespace

TEST_P(StorePublicationsTest, AnOpenRunsTheStepsOfGoneProcessesOnly) {
  std::istringstream own(StoreOwnOwner());
  std::string pid, start, host, boot;
  own >> pid >> start >> host >> boot;
  ASSERT_FALSE(boot.empty()) << StoreOwnOwner();
  struct Case {
    const char* what;
    std::string owner;
    bool runs;
  } cases[] = {
      {"this process", StoreOwnOwner(), false},
      {"a gone process of this machine (same pid, other start)", pid + " 1 " + host + " " + boot, true},
      {"a process of this machine before it restarted", pid + " " + start + " " + host + " other-boot", true},
      {"a process of another machine", pid + " " + start + " elsewhere " + boot, false},
      {"a gone process's record from before machines were named", pid + " 1", true},
  };
  std::shared_ptr<Store> store;
  ASSERT_EQ(OpenStore(true, &store), S_OK);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string source = root.path() + "/staged" + std::to_string(i);
    std::ofstream(source) << "content";
    auto lock = store->Lock();
    ASSERT_EQ(store->Rows().BeginCommit(), S_OK);
    int64_t first = 0, last = 0;
    ASSERT_EQ(store->Rows().RecordSteps(cases[i].owner, {{source, root.path() + "/published" + std::to_string(i)}},
                                        &first, &last),
              S_OK);
    ASSERT_EQ(store->Rows().EndCommit(true), S_OK);
  }
  store.reset();
  ASSERT_EQ(OpenStore(false, &store), S_OK);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(fs::exists(root.path() + "/published" + std::to_string(i)), cases[i].runs);
  }
}

// A recorded step that cannot run yet (here: its target's folder is a file) keeps its record, and the sweep of
// abandoned staged files leaves the staged file that the record names: that is committed content, published once
// the step can run. A staged file of a gone process that no record names goes.
TEST_P(StorePublicationsTest, TheSweepKeepsStagedFilesThatARecordedStepNames) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string streams = root.path() + "/streams", staging = streams + "/~staging";
  fs::create_directories(staging);
  const std::string named = staging + "/" + std::to_string(gone) + "-1";
  const std::string loose = staging + "/" + std::to_string(gone) + "-2";
  std::ofstream(named) << "committed content";
  std::ofstream(loose) << "never committed";
  const std::string blocker = root.path() + "/blocker", target = blocker + "/stream";
  std::ofstream(blocker) << "a file where the stream's folder should be";
  std::istringstream own(StoreOwnOwner());
  std::string pid, start, host, boot;
  own >> pid >> start >> host >> boot;
  std::shared_ptr<Store> store;
  ASSERT_EQ(OpenStore(true, &store), S_OK);
  {
    auto lock = store->Lock();
    ASSERT_EQ(store->Rows().BeginCommit(), S_OK);
    int64_t first = 0, last = 0;
    ASSERT_EQ(store->Rows().RecordSteps(pid + " 1 " + host + " " + boot, {{named, target}}, &first, &last), S_OK);
    ASSERT_EQ(store->Rows().EndCommit(true), S_OK);
  }
  store.reset();
  ASSERT_EQ(OpenStore(false, &store), S_OK);
  StreamStaging::SweepAbandoned(streams, *store);
  EXPECT_TRUE(fs::exists(named)) << "the sweep removed committed content";
  EXPECT_FALSE(fs::exists(loose));

  store.reset();
  fs::remove(blocker);
  fs::create_directories(blocker);
  ASSERT_EQ(OpenStore(false, &store), S_OK);
  std::ifstream published(target);
  std::string text;
  std::getline(published, text);
  EXPECT_EQ(text, "committed content");
  std::vector<StoreRows::RecordedStep> left;
  ASSERT_EQ(store->Rows().ListSteps(&left), S_OK);
  EXPECT_TRUE(left.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StorePublicationsTest,
                         ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), StoreBackendName);
