#include <TestSupport/PgServer.h>

#include <Base/PostgresPrograms.h>
#include <TestSupport/TestRunCache.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The account the server runs as: nullopt-like uid -1 when it is the caller's own (not root).
struct Account {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

Account ServerAccount() {
  Account account;
  if (geteuid() != 0) return account;
  if (const passwd* pw = getpwnam("postgres")) {
    account.uid = pw->pw_uid;
    account.gid = pw->pw_gid;
  }
  return account;
}

// Runs a program (argv[0] a full path) as the account, in the folder, its output appended to the log; the exit
// code, or -1 when it could not run. Everything the child needs is prepared before fork: the test program may
// have threads, and between fork and exec only async-signal-safe calls are made.
int Run(const std::vector<std::string>& args, const Account& account, const std::string& folder,
        const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (account.uid != static_cast<uid_t>(-1)) {
      if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) _exit(126);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tail(const std::string& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// A fresh cluster in data (initdb), without the settings that name this server's folder.
std::string InitCluster(const std::string& bin, const Account& account, const std::string& folder,
                        const std::string& data, const std::string& log) {
  if (Run({bin + "initdb", "-D", data, "-U", "cvtest", "--auth=trust", "--no-locale", "-E", "UTF8", "--no-sync"},
          account, folder, log) != 0)
    return "initdb failed: " + Tail(log);
  return {};
}

// The test run's fresh cluster of these server programs, made once by initdb (most of a server's start-up cost);
// empty when the run has no cache.
std::string CachedCluster(const std::string& bin, const Account& account, const std::string& log) {
  std::string name = "pg-cluster" + bin;
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return CvTestRunCache::Entry(name, [&](const std::string& entry) {
    if (account.uid != static_cast<uid_t>(-1) && chown(entry.c_str(), account.uid, account.gid) != 0) return false;
    return InitCluster(bin, account, entry, entry + "/data", log).empty();
  });
}

// Stops the program's server when the test program ends.
class PgServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { CvPgServer::Shared().Stop(); }
};

CvPgServer* g_shared = nullptr;

}  // namespace

CvPgServer& CvPgServer::Shared() {
  static CvPgServer* server = [] {
    g_shared = new CvPgServer;
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);
    return g_shared;
  }();
  if (!server->Running()) {
    const std::string failure = server->Start();
    if (!failure.empty()) {
      ADD_FAILURE() << "the test PostgreSQL server did not start: " << failure;
      std::abort();
    }
  }
  return *server;
}

std::string CvPgServer::ConnectionText(const std::string& database) const {
  return "host=" + folder_ + " user=cvtest dbname=" + database;
}

bool CvPgServer::RunSql(const std::string& sql, const std::string& database) const {
  return Run({bin_ + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", folder_, "-U", "cvtest", "-d", database,
              "-c", sql},
             Account{}, folder_, folder_ + "/setup.log") == 0;
}

std::string CvPgServer::Start() {
  if (running_) return {};
  bin_ = CvNewestPostgresBinFolder("initdb");
  if (bin_.empty()) return "no server programs under /usr/lib/postgresql/*/bin (run scripts/setup)";
  const Account account = ServerAccount();
  if (geteuid() == 0 && account.uid == static_cast<uid_t>(-1))
    return "running as root and there is no \"postgres\" account to run the server as";
  // Short and under /tmp whatever TMPDIR says: the socket's path must fit in 107 bytes.
  char folder[] = "/tmp/cvpg-XXXXXX";
  if (!mkdtemp(folder)) return "cannot make a temporary folder";
  folder_ = folder;
  if (account.uid != static_cast<uid_t>(-1) && chown(folder, account.uid, account.gid) != 0)
    return "cannot hand the folder to the postgres account";
  // Our programs' output goes into setup.log (opened by this process); the server writes server.log itself, as
  // its own account.
  const std::string log = folder_ + "/setup.log";
  const std::string serverLog = folder_ + "/server.log";
  const std::string data = folder_ + "/data";
  // A copy of the run's fresh cluster, made by the server's account so that the copy is its own.
  if (const std::string cached = CachedCluster(bin_, account, log); !cached.empty()) {
    if (Run({"/bin/cp", "-a", cached + "/data", data}, account, folder_, log) != 0)
      return "cannot copy the run's cluster: " + Tail(log);
  } else if (std::string failure = InitCluster(bin_, account, folder_, data, log); !failure.empty()) {
    return failure;
  }
  {
    // Socket only, in the folder; the cluster is thrown away, so durability is not needed.
    std::ofstream conf(data + "/postgresql.conf", std::ios::app);
    conf << "\nlisten_addresses = ''\nunix_socket_directories = '" << folder_ << "'\n"
         << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 60\n";
    // The superuser is trusted; every other role must give its password.
    std::ofstream hba(data + "/pg_hba.conf", std::ios::trunc);
    hba << "local all cvtest trust\nlocal all all scram-sha-256\n";
    if (!conf || !hba) return "cannot write the server's configuration";
  }
  if (Run({bin_ + "pg_ctl", "start", "-w", "-t", "60", "-D", data, "-l", serverLog}, account, folder_, log) != 0)
    return "the server did not start: " + Tail(serverLog) + Tail(log);
  running_ = true;
  return {};
}

void CvPgServer::Stop() {
  if (!folder_.empty()) {
    if (running_)
      Run({bin_ + "pg_ctl", "stop", "-m", "immediate", "-w", "-D", folder_ + "/data"}, ServerAccount(), folder_,
          folder_ + "/setup.log");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  running_ = false;
  folder_.clear();
}

CvPgServer::~CvPgServer() { Stop(); }
