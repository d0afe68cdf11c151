// RegistryTransaction: the holder's calls land together or not at all; other threads' calls stay their own.
#include "RegistryFixture.h"

#include <Registry/RegistryTransaction.h>

#include <chrono>
#include <future>

namespace {

class RegistryTransactionTest : public RegistryTest {
 protected:
  bool HasValue(const char16_t* name) {
    return RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
};

TEST_F(RegistryTransactionTest, CommitKeepsAndDestructionUndoes) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "no commit");
    {
      RegistryTransaction txn;
      ASSERT_EQ(ERROR_SUCCESS, txn.Enlist(HKEY_LOCAL_MACHINE));
      ASSERT_EQ(ERROR_SUCCESS, txn.Enlist(key_));  // the same hive again
      ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"v", 1));
      RegCloseKey(Create(key_, u"Sub"));
      // A failed call inside leaves what came before it in place.
      EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test"));
      EXPECT_TRUE(HasValue(u"v"));
      if (commit) {
        ASSERT_EQ(ERROR_SUCCESS, txn.Commit());
      }
    }
    EXPECT_EQ(commit, HasValue(u"v"));
    EXPECT_EQ(commit ? 1u : 0u, SubKeys(key_).size());
  }
}

// Another thread's write waits for the transaction to end and is not undone with it.
TEST_F(RegistryTransactionTest, OtherThreadsAreNotPartOfIt) {
  std::future<LONG> theirs;
  {
    RegistryTransaction txn;
    ASSERT_EQ(ERROR_SUCCESS, txn.Enlist(key_));
    ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"mine", 1));
    theirs = std::async(std::launch::async, [this] { return SetDword(key_, u"theirs", 2); });
    // Given time to finish, the other write still must not: it would be inside this transaction.
    EXPECT_EQ(std::future_status::timeout, theirs.wait_for(std::chrono::milliseconds(200)));
  }
  EXPECT_EQ(ERROR_SUCCESS, theirs.get());
  EXPECT_FALSE(HasValue(u"mine"));
  EXPECT_TRUE(HasValue(u"theirs"));
}

}  // namespace
