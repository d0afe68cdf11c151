// A registry transaction under file faults: each run makes one more of the hive's writes, truncations, syncs or
// deletions fail, in a child process so that every run starts from a fresh process and a hive that nothing has
// open. The transaction must land whole or fail with an error; the writing process must see what it was told;
// the hive, reopened, must hold the state before or the state after; and once the fault is gone the same process
// writes again.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Registry/RegistryTransaction.h>
#include <TestSupport/FaultLoop.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kMaxRuns = 2000;

// The subtree under HKLM\SOFTWARE\Test as "path|value" -> "type:bytes" lines ("path\" for the key itself).
using Tree = std::map<std::string, std::string>;

std::string Bytes(const BYTE* data, DWORD size) { return std::string(reinterpret_cast<const char*>(data), size); }

std::string Narrow(const char16_t* text, DWORD cch) { return WideToUtf8(std::u16string(text, cch)); }

void ReadKey(HKEY key, const std::string& path, Tree* tree) {
  (*tree)[path + "\\"] = "";
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    BYTE data[512];
    DWORD cch = 256, cb = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
    (*tree)[path + "|" + Narrow(name, cch)] = std::to_string(type) + ":" + Bytes(data, cb);
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, std::u16string(name, cch).c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
      (*tree)[path + "\\" + Narrow(name, cch) + "\\"] = "unreadable";
      continue;
    }
    ReadKey(sub, path + "\\" + Narrow(name, cch), tree);
    RegCloseKey(sub);
  }
}

Tree ReadTree() {
  Tree tree;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, KEY_READ, &key) != ERROR_SUCCESS) return {{"", "no key"}};
  ReadKey(key, "Test", &tree);
  RegCloseKey(key);
  return tree;
}

std::string Dword(DWORD v) { return std::to_string(REG_DWORD) + ":" + Bytes(reinterpret_cast<BYTE*>(&v), 4); }

std::string Text(const std::u16string& s) {
  return std::to_string(REG_SZ) + ":" + Bytes(reinterpret_cast<const BYTE*>(s.c_str()), (s.size() + 1) * 2);
}

const Tree kBefore = {
    {"Test\\", ""},
    {"Test|a", Dword(1)},
    {"Test|b", Text(u"old")},
    {"Test\\Old\\", ""},
    {"Test\\Old|x", Dword(7)},
};

const Tree kAfter = {
    {"Test\\", ""},
    {"Test|a", Dword(2)},
    {"Test|b", Text(u"new, and longer than before: " + std::u16string(200, u'n'))},
    {"Test|c", Dword(3)},
    {"Test\\New\\", ""},
    {"Test\\New|y", Text(u"made inside")},
};

LONG SetDword(HKEY key, const char16_t* name, DWORD v) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

LONG SetText(HKEY key, const char16_t* name, const std::u16string& s) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                        static_cast<DWORD>((s.size() + 1) * 2));
}

HKEY OpenTest() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

LONG MakeBefore() {
  HKEY key = OpenTest(), old = nullptr;
  LONG status = key ? SetDword(key, u"a", 1) : ERROR_REGISTRY_IO_FAILED;
  if (status == ERROR_SUCCESS) status = SetText(key, u"b", u"old");
  if (status == ERROR_SUCCESS) {
    status = RegCreateKeyExW(key, u"Old", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &old, nullptr);
  }
  if (status == ERROR_SUCCESS) status = SetDword(old, u"x", 7);
  RegCloseKey(old);
  RegCloseKey(key);
  return status;
}

LONG RewriteLargeValues(HKEY key, const std::u16string& text) {
  RegistryTransaction txn;
  LONG status = txn.Enlist(key);
  for (char16_t c = u'a'; c < u'k' && status == ERROR_SUCCESS; ++c) {
    status = SetText(key, std::u16string(1, c).c_str(), text);
  }
  return status == ERROR_SUCCESS ? txn.Commit() : status;
}

// Grows the hive's write-ahead log outside the tested key until it is a few frames short of SQLite's automatic
// checkpoint (1,000 frames), so that the transaction's commit sets off the checkpoint: its copying back, syncs and
// truncation then meet the faults too. Commits rewriting the same large values get most of the way (many frames,
// few distinct pages for the checkpoint to copy), commits of one small value (about three frames) the rest. The
// log is fresh in a new hive, so its size counts the frames.
LONG FillLogNearCheckpoint(const std::string& hivePath) {
  constexpr off_t kFrame = 4096 + 24, kHeader = 32, kLargeUntil = 900, kStopAt = 995;
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Filler", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
  const std::u16string large(1500, u'f');
  for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
    struct stat st {};
    if (stat((hivePath + "-wal").c_str(), &st) != 0) return ERROR_REGISTRY_IO_FAILED;
    off_t frames = (st.st_size - kHeader) / kFrame;
    if (frames >= kStopAt) break;
    status = frames < kLargeUntil ? RewriteLargeValues(key, large)
                                  : SetDword(key, Utf8ToWide(std::to_string(i)).c_str(), i);
  }
  RegCloseKey(key);
  return status;
}

// The change under test: three values, a new key with a value and a deleted key, in one transaction. Returns the
// first failure, or the commit's answer.
LONG WriteInOneTransaction() {
  HKEY key = OpenTest(), made = nullptr;
  if (!key) return ERROR_REGISTRY_IO_FAILED;
  LONG status;
  {
    RegistryTransaction txn;
    status = txn.Enlist(key);
    if (status == ERROR_SUCCESS) status = SetDword(key, u"a", 2);
    if (status == ERROR_SUCCESS) {
      status = SetText(key, u"b", u"new, and longer than before: " + std::u16string(200, u'n'));
    }
    if (status == ERROR_SUCCESS) status = SetDword(key, u"c", 3);
    if (status == ERROR_SUCCESS) {
      status = RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
    }
    if (status == ERROR_SUCCESS) status = SetText(made, u"y", u"made inside");
    if (status == ERROR_SUCCESS) status = RegDeleteKeyW(key, u"Old");
    if (status == ERROR_SUCCESS) status = txn.Commit();
  }
  RegCloseKey(made);
  RegCloseKey(key);
  return status;
}

// What the child tells the parent about its run.
struct ChildReport {
  LONG before = -1;        // making the before-state
  LONG status = -1;        // the transaction's answer
  int seenInProcess = -1;  // what the same process read afterwards: 0 before, 1 after, 2 neither
  LONG next = -1;          // a later write of the same process, the fault gone
  uint64_t calls = 0, faults = 0;
  char first[400] = {};
};

int Classify(const Tree& tree) { return tree == kBefore ? 0 : tree == kAfter ? 1 : 2; }

ChildReport RunOnce(const FaultPlan& plan, bool nearCheckpoint) {
  ChildReport report;
  report.before = MakeBefore();
  if (report.before == ERROR_SUCCESS && nearCheckpoint) {
    report.before = FillLogNearCheckpoint(plan.pathPrefix + "machine.db");
  }
  if (report.before != ERROR_SUCCESS) return report;
  FaultRun seen = FaultVfs::Run(plan, [&] { report.status = WriteInOneTransaction(); });
  report.calls = seen.calls;
  report.faults = seen.faults;
  std::strncpy(report.first, seen.first.c_str(), sizeof report.first - 1);
  report.seenInProcess = Classify(ReadTree());
  HKEY key = nullptr;
  report.next = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Later", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
  if (report.next == ERROR_SUCCESS) report.next = SetDword(key, u"next", 1);
  RegCloseKey(key);
  return report;
}

// Runs one N in a child process; a child that dies leaves the report's defaults and says how it ended.
ChildReport RunInChild(const FaultPlan& plan, bool nearCheckpoint, std::string* died) {
  int fds[2];
  ChildReport report;
  if (pipe(fds) != 0) return *died = "no pipe", report;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildReport mine = RunOnce(plan, nearCheckpoint);
    ssize_t written = write(fds[1], &mine, sizeof mine);
    _exit(written == sizeof mine ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = pid > 0 ? read(fds[0], &report, sizeof report) : 0;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid <= 0 || got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *died = "child ended with status " + std::to_string(status) + " after " + std::to_string(got) + " bytes";
  }
  return report;
}

bool LaterWriteKept() {
  HKEY key = nullptr;
  DWORD v = 0, cb = sizeof v;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Later", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LONG status = RegQueryValueExW(key, u"next", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && v == 1;
}

TEST(RegistryFaultInjection, TransactionLandsWholeOrNotAtAllUnderEachFault) {
  struct Case {
    const char* what;
    int code;
    bool persistent;
    bool nearCheckpoint;
  } cases[] = {
      {"one I/O error", 0, false, false},
      {"a disk that stays full", SQLITE_FULL, true, false},
      {"one I/O error, the commit setting off a checkpoint", 0, false, true},
      {"a full disk, the commit setting off a checkpoint", SQLITE_FULL, true, true},
  };
  FaultVfs::Install();  // before any connection, so that the children inherit it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CvTempStateRoot> root;
    ChildReport report;
    std::string died;
    uint64_t failures = 0;
    auto run = [&](uint64_t n) {
      root.reset();
      root = std::make_unique<CvTempStateRoot>();
      died.clear();
      report = RunInChild(FaultPlan{n, c.code, c.persistent, root->path() + "/registry/"}, c.nearCheckpoint, &died);
      return FaultRun{n, report.calls, report.faults, report.first};
    };
    auto check = [&](const FaultRun&) {
      ASSERT_EQ("", died);
      ASSERT_EQ(ERROR_SUCCESS, report.before);
      if (report.status != ERROR_SUCCESS) ++failures;
      EXPECT_EQ(report.status == ERROR_SUCCESS ? 1 : 0, report.seenInProcess)
          << "the writer was told " << report.status << " and then read state " << report.seenInProcess;
      EXPECT_EQ(ERROR_SUCCESS, report.next) << "a write once the fault had cleared";
      // This process has never opened the hive of this root: reading it opens and recovers it afresh.
      int reopened = Classify(ReadTree());
      EXPECT_NE(2, reopened) << "the reopened hive holds neither the state before nor the state after";
      if (report.status == ERROR_SUCCESS) {
        EXPECT_EQ(1, reopened) << "success reported, change not kept";
      }
      EXPECT_TRUE(LaterWriteKept());
    };
    RunFaultLoop(kMaxRuns, run, check);
    EXPECT_GT(failures, 0u) << "no run failed: the faults never reached the transaction";
  }
}

}  // namespace
