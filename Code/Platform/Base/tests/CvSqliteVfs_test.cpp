// SQLite databases in WAL mode on a file system that has almost no space left: whatever is left, opening and
// writing ends with a result code, never with the process killed by a signal. On ext4 with 1 KiB blocks SQLite's
// own extension of its mapped "-shm" file allocates one block per page and leaves the rest of the page a hole;
// with a few blocks free that extension succeeds and the first store into a hole ended the process with SIGBUS.
// Each attempt runs in a child process inside the small file system's mount namespace.
#include <Base/CvSqliteVfs.h>

#include <gtest/gtest.h>

#include <TestSupport/SmallFileSystem.h>

#include <sqlite3.h>

#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Outcome { kWritten = 0, kRefusedFull = 3, kRefusedOther = 4, kNoNamespace = 5 };

// The child's work: open the database, put it in WAL mode, add a row. Its exit status says how that ended.
[[noreturn]] void WriteInChild(int ns, const std::string& database) {
  if (setns(ns, CLONE_NEWNS) != 0) _exit(kNoNamespace);
  sqlite3* db = nullptr;
  int rc = sqlite3_open(database.c_str(), &db);
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t(x);"
                      "INSERT INTO t VALUES(randomblob(100));",
                      nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  if (rc == SQLITE_OK) _exit(kWritten);
  _exit((rc & 0xff) == SQLITE_FULL ? kRefusedFull : kRefusedOther);
}

// How the child ended: its exit status, or -(signal) when a signal ended it.
int WriteInNamespace(const SmallFileSystem& disk, const std::string& database) {
  const pid_t child = fork();
  if (child == 0) WriteInChild(disk.NamespaceFd(), database);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(CvSqliteVfsTest, AWalDatabaseOnAnAlmostFullExt4RefusesInsteadOfDying) {
  SmallFileSystem disk("4m", SmallFileSystem::Kind::kExt4);
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  const std::string database = disk.Folder() + "/store.db";
  ASSERT_EQ(kWritten, WriteInNamespace(disk, database));

  bool refused = false;
  for (uint64_t left = 0; left <= 16; ++left) {
    SCOPED_TRACE("blocks left: " + std::to_string(left));
    disk.Empty();
    unlink((disk.Path() + "/store.db-shm").c_str());  // made again by the next open, page by page
    ASSERT_TRUE(disk.Fill(left));
    const int outcome = WriteInNamespace(disk, database);
    EXPECT_GE(outcome, 0) << "ended by signal " << -outcome;
    EXPECT_NE(kNoNamespace, outcome);
    refused = refused || outcome == kRefusedFull || outcome == kRefusedOther;
  }
  EXPECT_TRUE(refused);

  // With the space back the database takes writes again.
  disk.Empty();
  EXPECT_EQ(kWritten, WriteInNamespace(disk, database));
}

// The statistics' process-wide lock is off in every process that loads this library: they count nothing, however
// much a database allocates.
TEST(CvSqliteVfsTest, SqliteKeepsNoMemoryStatistics) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(randomblob(100000));", nullptr,
                                    nullptr, nullptr));
  EXPECT_EQ(0, sqlite3_memory_used());
  sqlite3_close(db);
}

}  // namespace
