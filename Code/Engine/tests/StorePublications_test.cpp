// File steps that processes recorded with their commits and did not run: opening the store runs those whose
// process is gone, and leaves those of a process that may still run them: this process, or a process on another
// machine that shares the store (which this machine cannot see).
#include "StoreBackends.h"
#include "StoreRows.h"

#include <Base/StateRoot.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

INSTANTIATE_TEST_SUITE_P(Backends, StorePublicationsTest,
                         ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), StoreBackendName);
