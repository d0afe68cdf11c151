#include "PgClientTool.h"

#include "ProcessIdentityScope.h"

#include <Base/PostgresPrograms.h>
#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

HRESULT Fail(HRESULT hr, const std::string& text) {
  return CvSetErrorInfo(hr, u"Engine data server", Utf8ToWide(text).c_str());
}

// The program in the newest /usr/lib/postgresql/<major>/bin that has it, else the bare name (looked up in PATH).
std::string ProgramPath(const std::string& program) {
  const std::string folder = CvNewestPostgresBinFolder(program);
  return folder.empty() ? program : folder + program;
}

// A folder of the run's own (0700), removed with what it holds when the run ends.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cvpgtool-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    for (const char* name : {"/pgpass", "/errors"}) unlink((path_ + name).c_str());
    rmdir(path_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The password file: one line matching every server, database and user, ':' and '\' escaped as the file's form
// wants. A line break cannot be written in that form.
HRESULT WritePasswordFile(const std::string& path, const std::string& password) {
  if (password.find_first_of("\r\n") != std::string::npos)
    return Fail(E_INVALIDARG, "The account's password holds a line break, which the client programs cannot take.");
  std::string line = "*:*:*:*:";
  for (char c : password) {
    if (c == ':' || c == '\\') line += '\\';
    line += c;
  }
  line += '\n';
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(KSCI_E_FILE_ERROR, "The client program's password file cannot be made.");
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  std::fill(line.begin(), line.end(), '\0');
  close(fd);
  return written ? S_OK : Fail(KSCI_E_FILE_ERROR, "The client program's password file cannot be written.");
}

// The caller's environment without "PG..." variables, plus the password file when given.
std::vector<std::string> ChildEnvironment(const std::string& passwordFile) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PG", 2) != 0) env.emplace_back(*e);
  if (!passwordFile.empty()) env.push_back("PGPASSFILE=" + passwordFile);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

std::string ReadErrors(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.size() > 1000 ? text.substr(0, 1000) + "..." : text;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> PgClientTool::ConnectionOptions(const PgAccount& account) {
  std::string host, port;
  PgConnection::SplitServer(account.server, &host, &port);
  std::vector<std::string> options;
  if (!host.empty()) options.push_back("--host=" + host);
  if (!port.empty()) options.push_back("--port=" + port);
  if (!account.user.empty()) options.push_back("--username=" + account.user);
  // The database name matched the plain-name pattern, so the program cannot read it as a connection text.
  options.push_back("--dbname=" + account.database);
  options.push_back("--no-password");
  return options;
}

HRESULT PgClientTool::Run(const std::string& program, const std::vector<std::string>& args,
                          const std::string& password, const Output& output) {
  // The program connects as the process, as the engine's own connections do (its private folder is the process's
  // too): a thread impersonating a client would hand it the client's groups.
  ProcessIdentityScope asProcess;
  PrivateFolder folder;
  if (folder.Path().empty()) return Fail(KSCI_E_FILE_ERROR, "No private folder for the client program can be made.");
  const std::string passwordFile = password.empty() ? std::string() : folder.Path() + "/pgpass";
  HRESULT hr = password.empty() ? S_OK : WritePasswordFile(passwordFile, password);
  if (FAILED(hr)) return hr;
  const std::string errors = folder.Path() + "/errors";

  int pipeFds[2] = {-1, -1};
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return Fail(KSCI_E_FILE_ERROR, "No pipe for the client program.");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  const std::string path = ProgramPath(program);
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment(passwordFile);
  std::vector<char*> argp = Pointers(argv), envp = Pointers(env);
  pid_t pid = -1;
  const int spawned = path.find('/') == std::string::npos
                          ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argp.data(), envp.data())
                          : posix_spawn(&pid, path.c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output) close(pipeFds[1]);
  if (spawned != 0) {
    if (output) close(pipeFds[0]);
    return Fail(KSCI_E_ENGINE_NOT_AVAILABLE,
                "The database server's client program " + program + " cannot be started: " + std::strerror(spawned));
  }

  if (output) {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      hr = output(buffer, static_cast<size_t>(n));
      if (FAILED(hr)) {
        kill(pid, SIGTERM);
        break;
      }
    }
    close(pipeFds[0]);
  }
  const int code = WaitFor(pid);
  if (FAILED(hr)) return hr;
  if (code == 0) return S_OK;
  const std::string message = ReadErrors(errors);
  if (code == 127 && message.empty())
    return Fail(KSCI_E_ENGINE_NOT_AVAILABLE, "The database server's client program " + program + " is not installed.");
  const bool unreachable = message.find("connection to server") != std::string::npos ||
                           message.find("could not connect") != std::string::npos;
  return Fail(unreachable ? KSCI_E_ENGINE_NOT_AVAILABLE : KSCI_E_SQL_ERROR, program + " failed: " + message);
}
