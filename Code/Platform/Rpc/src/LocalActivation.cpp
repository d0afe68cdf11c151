#include "LocalActivation.h"

#include "Connection.h"
#include "Endpoints.h"
#include "MachineText.h"
#include "RemoteObject.h"
#include "RpcLoop.h"
#include "StartFailureChannel.h"

#include <Base/CvCommandLine.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Registry/Registry.h>
#include <Services/Services.h>
#include <Sync/Sync.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

namespace {

// How long a started server has to register its class objects.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// How long a client waits for a running server to take its connection and answer its class-object request. A
// server whose file table is full leaves new connections unaccepted, and a server that hangs leaves requests
// unanswered; a client fails then instead of waiting without end. As long as a server gives a connection to log
// on by default. Setting: HKLM\SOFTWARE\Corvana\Rpc "ActivationTimeout" (REG_DWORD, milliseconds).
kj::Duration AnswerTimeout() {
  return MachineNumber(std::u16string(kPlatformKey) + u"\\Rpc", u"ActivationTimeout", 30000) * kj::MILLISECONDS;
}

// A registry read that failed for another reason than a missing key or value (the hive could not be read: a full
// disk leaves no room for its log), kept in *unread: a class whose registration cannot be read is not said to be
// unregistered.
bool Read(LSTATUS status, LSTATUS* unread) {
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) *unread = status;
  return status == ERROR_SUCCESS;
}

bool LocalServerCommand(REFCLSID clsid, std::u16string* command, LSTATUS* unread) {
  const std::u16string key = u"CLSID\\" + CvGuidToString(clsid) + u"\\LocalServer32";
  char16_t buffer[2048];
  DWORD size = sizeof buffer;
  if (!Read(RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size), unread)) {
    return false;
  }
  *command = buffer;
  return !command->empty();
}

// The service that serves clsid when its AppID names a "LocalService" (that takes precedence over LocalServer32).
bool LocalServiceName(REFCLSID clsid, std::u16string* service, LSTATUS* unread) {
  const std::u16string classKey = u"CLSID\\" + CvGuidToString(clsid);
  char16_t appId[64];
  DWORD size = sizeof appId;
  if (!Read(RegGetValueW(HKEY_CLASSES_ROOT, classKey.c_str(), u"AppID", RRF_RT_REG_SZ, nullptr, appId, &size),
            unread)) {
    return false;
  }
  const std::u16string appIdKey = u"AppID\\" + std::u16string(appId);
  char16_t name[257];
  size = sizeof name;
  if (!Read(RegGetValueW(HKEY_CLASSES_ROOT, appIdKey.c_str(), u"LocalService", RRF_RT_REG_SZ, nullptr, name, &size),
            unread)) {
    return false;
  }
  *service = name;
  return !service->empty();
}

// A command line that cannot be run without a shell: said on stderr, since the activation fails and whoever
// registered the class has to mend the value.
void ReportRefusal(REFCLSID clsid, const std::u16string& command, const std::string& refusal) {
  std::fprintf(stderr,
               "rpc: the server of class %s was not started: its command line (LocalServer32) is refused: %s. Local "
               "servers are started without a shell, so a command line holds only words, quotes and backslashes. "
               "The command line: %s\n",
               WideToUtf8(CvGuidToString(clsid)).c_str(), refusal.c_str(), WideToUtf8(command).c_str());
}

// This process's environment with entry (NAME=value) in place of any entry of that name.
std::vector<std::string> EnvironmentWith(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('=') + 1);
  std::vector<std::string> made;
  for (char** variable = environ; *variable; ++variable) {
    if (std::string(*variable).rfind(name, 0) != 0) made.emplace_back(*variable);
  }
  made.push_back(entry);
  return made;
}

// Starts words (the program first), detached from this process (the server outlives its first client), with the
// server's end of channel, and returns the server's pid, or -1. Everything the children need is made before fork:
// this process has threads, so between fork and exec only async-signal-safe calls are made.
pid_t StartDetached(std::vector<std::string>& words, StartFailureChannel& channel) {
  const std::string file = CvCommandLine::ProgramFile(words.front());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment =
      channel.Usable() ? EnvironmentWith(channel.EnvironmentEntry()) : std::vector<std::string>{};
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int serverEnd = channel.ServerEnd();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t middle = fork();
  if (middle == 0) {
    setsid();
    const pid_t server = fork();
    if (server == 0) {
      if (!file.empty()) {
        if (serverEnd >= 0 && fcntl(serverEnd, F_SETFD, 0) == 0) execve(file.c_str(), argv.data(), envp.data());
        execv(file.c_str(), argv.data());
      }
      _exit(127);
    }
    (void)!write(pipeFds[1], &server, sizeof server);
    _exit(0);
  }
  close(pipeFds[1]);
  channel.CloseServerEnd();
  pid_t server = -1;
  if (middle < 0 || read(pipeFds[0], &server, sizeof server) != sizeof server) server = -1;
  close(pipeFds[0]);
  if (middle > 0) waitpid(middle, nullptr, 0);
  return server;
}

// The record of a server started for clsid, once it registered: false when it ends first or takes too long.
bool WaitForRegistration(REFCLSID clsid, pid_t server, ClassRecord* record) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadClassRecord(clsid, record)) return true;
    if (!ProcessAlive(server)) return ReadClassRecord(clsid, record);
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

// Starts the class's server from its command line, with "-Embedding" after the command line's words, and waits
// for its registration. A command line the split refuses starts nothing.
HRESULT StartServer(REFCLSID clsid, const std::u16string& command, ClassRecord* record) {
  std::vector<std::string> words;
  std::string refusal;
  if (CvCommandLine::Split(command, &words, &refusal) != ERROR_SUCCESS) {
    ReportRefusal(clsid, command, refusal);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  words.emplace_back("-Embedding");
  StartFailureChannel channel;
  const pid_t server = StartDetached(words, channel);
  if (server <= 0) return CO_E_SERVER_EXEC_FAILURE;
  if (WaitForRegistration(clsid, server, record)) return S_OK;
  // A server that ended without registering may have said why.
  return ProcessAlive(server) ? CO_E_SERVER_EXEC_FAILURE : channel.ReportedFailure(CO_E_SERVER_EXEC_FAILURE);
}

// Has the service manager start the class's service (or find it running) and waits for the registration. The
// manager names the process it started or found running, never one that has already ended; but one may end just
// after it was named (killed as activation came in, before its manager could see that). Then the manager is asked
// once more, and will have seen the end: a service that ends at once on every start is started at most twice.
HRESULT StartServiceServer(REFCLSID clsid, const std::u16string& service, ClassRecord* record) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD server = 0;
    const DWORD error = CvStartServiceForActivation(service.c_str(), &server);
    if (error != ERROR_SUCCESS || server == 0) break;
    if (WaitForRegistration(clsid, static_cast<pid_t>(server), record)) return S_OK;
    if (ProcessAlive(static_cast<pid_t>(server))) break;  // running, yet it never registered in time
  }
  return CO_E_SERVER_EXEC_FAILURE;
}

// True once pid has ended, false when it is still running after a short while.
bool WaitForEnd(pid_t pid) {
  for (int i = 0; i < 200 && ProcessAlive(pid); ++i) std::this_thread::sleep_for(kPollInterval);
  return !ProcessAlive(pid);
}

struct Asking {
  HANDLE done = nullptr;
  HRESULT hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  ComPtr<IUnknown> object;
};

HRESULT AskServer(const ClassRecord& record, REFCLSID clsid, ComPtr<IUnknown>& object) {
  Asking asking;
  asking.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!asking.done) return E_OUTOFMEMORY;
  CvApartment* home = CvAcquireCurrentApartment();  // the class object's proxy is for the caller's apartment
  const kj::Duration timeout = AnswerTimeout();
  RpcLoop& loop = RpcLoop::Instance();
  loop.Post([&, timeout] {
    auto answered = kj::evalNow([&] { return AskBroker(record.socketPath, clsid, &asking.hr); })
                        .then(
                            [&asking, clsid, home](BrokerAnswer&& answer) {
                              if (SUCCEEDED(asking.hr)) {
                                asking.object = RemoteObject::Import(kj::mv(answer.object), answer.peer, home);
                                RemoteObject::From(asking.object.Get())->MarkActivation(clsid);
                              }
                              SetEvent(asking.done);
                            },
                            [&asking](kj::Exception&&) {
                              asking.hr = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
                              SetEvent(asking.done);
                            });
    // The server is there (its socket takes connections) but does not answer: the request is given up.
    auto unanswered = loop.Io().getTimer().afterDelay(timeout).then([&asking] {
      asking.hr = HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY);
      SetEvent(asking.done);
    });
    loop.Detach(answered.exclusiveJoin(kj::mv(unanswered)));
  });
  CvWaitServingCalls(asking.done);
  CloseHandle(asking.done);
  CvReleaseApartment(home);
  object = std::move(asking.object);
  return asking.hr;
}

// A running server may close a connection before answering on it: an account's connections that have not yet
// asked are bounded at the server, the oldest giving way to newer ones, and a burst of the account's clients can
// push one out just before its request is read. A client whose server is still running asks again, a few times,
// on a new connection (a leaving server no longer takes connections, so these asks fail at once).
constexpr int kAsksAfterAClose = 3;

// The server's socket refused the connection or closed it before the answer.
bool Unanswered(HRESULT hr) { return hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); }

// One activation: the running server's class object, or a new server's when none runs or the running one
// is leaving (its last client just left, so it stopped serving and ends).
HRESULT ActivateOnce(REFCLSID clsid, ComPtr<IUnknown>& object) {
  std::u16string service;
  LSTATUS unread = ERROR_SUCCESS;
  const bool asService = LocalServiceName(clsid, &service, &unread);
  std::u16string command;
  const bool startable = asService || LocalServerCommand(clsid, &command, &unread);
  ClassRecord record;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (ReadClassRecord(clsid, &record)) {
    hr = AskServer(record, clsid, object);
    for (int again = 0; again < kAsksAfterAClose && Unanswered(hr) && ProcessAlive(record.pid); ++again) {
      hr = AskServer(record, clsid, object);
    }
    const bool leaving = hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    if (SUCCEEDED(hr) || !leaving || !startable || !WaitForEnd(record.pid)) return hr;
  }
  if (!startable) return unread != ERROR_SUCCESS ? HRESULT_FROM_WIN32(unread) : REGDB_E_CLASSNOTREG;
  hr = asService ? StartServiceServer(clsid, service, &record) : StartServer(clsid, command, &record);
  return SUCCEEDED(hr) ? AskServer(record, clsid, object) : hr;
}

}  // namespace

HRESULT LocalActivation::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  *ppv = nullptr;
  HRESULT hr = E_UNEXPECTED;
  // A server that ends just as it is reached is replaced once.
  for (int attempt = 0; attempt < 2 && hr != S_OK; ++attempt) {
    ComPtr<IUnknown> object;
    hr = ActivateOnce(clsid, object);
    if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, ppv);
    if (hr != RPC_E_DISCONNECTED) return hr;
  }
  return hr;
}
