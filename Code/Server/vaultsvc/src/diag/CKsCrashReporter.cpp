#include "diag/CKsCrashReporter.h"

#include "KsCrashRecord.h"
#include "diag/KsExceptionTexts.h"
#include "KsSignalFaults.h"

#include <Base/Errors.h>
#include <Base/Utf.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kAltStackSize = 256 * 1024;
// How long a crashing process waits for its report to be written before it ends anyway.
constexpr int kReportWaitMs = 30000;

int g_writer = -1;
std::atomic<int> g_handling{0};
std::atomic<bool> g_reportedByTerminate{false};
KsCrashRecord g_record;

struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (!memory) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kAltStackSize);
  }
};
thread_local AltStack t_altStack;

HRESULT LastErrno() { return HRESULT_FROM_WIN32(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE); }

std::string ProgramFolder() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Fills the record's frames from cursor; the first frame is the cursor's own instruction.
void CollectFrames(unw_cursor_t* cursor) {
  g_record.frameCount = 0;
  do {
    unw_word_t ip = 0;
    if (unw_get_reg(cursor, UNW_REG_IP, &ip) < 0 || ip == 0) break;
    g_record.frames[g_record.frameCount++] = ip;
  } while (g_record.frameCount < KS_CRASH_MAX_FRAMES && unw_step(cursor) > 0);
}

// libunwind opens a pipe the first time it checks an address during a walk and keeps it. One walk made here,
// while the process can still open files, has it ready for the walk of a crash, which may come when the file
// table is full.
void OpenStackWalkerFiles() {
  unw_context_t here;
  unw_cursor_t cursor;
  if (unw_getcontext(&here) != 0 || unw_init_local(&cursor, &here) != 0) return;
  while (unw_step(&cursor) > 0) {
  }
}

void FallbackLine() {
  static const char line[] = "vaultsvc: fatal error; the crash report could not be written\n";
  ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
}

// Sends the record and waits for the writer's answer. Only send, poll, recv and write: all async-signal-safe.
void SendRecordAndWait() {
  g_record.magic = KS_CRASH_RECORD_MAGIC;
  g_record.processId = static_cast<int32_t>(getpid());
  g_record.threadId = static_cast<int32_t>(syscall(SYS_gettid));
  if (g_writer < 0 || send(g_writer, &g_record, sizeof g_record, MSG_NOSIGNAL) != sizeof g_record) {
    FallbackLine();
    return;
  }
  pollfd answer = {g_writer, POLLIN, 0};
  char byte = 0;
  if (poll(&answer, 1, kReportWaitMs) != 1 || recv(g_writer, &byte, 1, 0) != 1) FallbackLine();
}

void RestoreDefault(int signo) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

void OnFatalSignal(int signo, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  const KsFaultRecord fault = KsFaultForSignal(signo, info, uc);
  // A breakpoint continues the program and is not reported.
  if (fault.code == KS_FAULT_BREAKPOINT) return;
  const bool alreadyReported = signo == SIGABRT && g_reportedByTerminate.load();
  if (!alreadyReported) {
    if (g_handling.exchange(1) != 0) {
      // Another thread is reporting; the process ends when it is done.
      for (;;) pause();
    }
    g_record.signal = signo;
    g_record.code = fault.code;
    g_record.address = fault.address;
    g_record.params[0] = fault.params[0];
    g_record.params[1] = fault.params[1];
    g_record.text[0] = '\0';
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(uc), UNW_INIT_SIGNAL_FRAME) == 0) {
      CollectFrames(&cursor);
    } else {
      g_record.frameCount = 0;
    }
    SendRecordAndWait();
  }
  RestoreDefault(signo);
  // A fault repeats when the handler returns and now ends the process; a sent signal must be sent again.
  const bool sent = !info || info->si_code <= 0;
  if (sent || signo == SIGABRT) raise(signo);
}

// Set by the first call of the terminate handler. Describing the exception rethrows it; a rethrow that cannot
// unwind calls std::terminate again, and that call must report and end instead of describing once more.
std::atomic<bool> g_describing{false};

std::string DescribeOnce() {
  if (g_describing.exchange(true)) return "uncaught C++ exception (it could not be described)";
  std::string text;
  try {
    KsDescribeCurrentException(&text);
  } catch (...) {
    text = "unexpected C++ exception";
  }
  return text;
}

void OnTerminate() {
  const std::string text = DescribeOnce();
  if (g_handling.exchange(1) == 0) {
    g_record.signal = 0;
    g_record.code = 0;
    g_record.address = 0;
    g_record.params[0] = g_record.params[1] = 0;
    const size_t length = std::min(text.size(), size_t{KS_CRASH_TEXT_SIZE - 1});
    std::memcpy(g_record.text, text.data(), length);
    g_record.text[length] = '\0';
    unw_context_t here;
    unw_cursor_t cursor;
    g_record.frameCount = 0;
    if (unw_getcontext(&here) == 0 && unw_init_local(&cursor, &here) == 0) CollectFrames(&cursor);
    SendRecordAndWait();
    g_reportedByTerminate.store(true);
  }
  std::abort();
}

HRESULT SpawnWriter(const std::string& helper, const std::u16string& source, int* socketOut) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return LastErrno();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
  const std::string pid = std::to_string(getpid());
  const std::string sourceText = WideToUtf8(source);
  std::vector<char*> argv{const_cast<char*>(helper.c_str()), const_cast<char*>(pid.c_str()),
                          const_cast<char*>(sourceText.c_str()), nullptr};
  pid_t child = -1;
  const int rc = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return HRESULT_FROM_WIN32(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE);
  }
  *socketOut = fds[0];
  return S_OK;
}

}  // namespace

HRESULT CKsCrashReporter::PrepareThread() {
  if (t_altStack.memory) return S_OK;
  void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return E_OUTOFMEMORY;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAltStackSize);
    return LastErrno();
  }
  t_altStack.memory = memory;
  return S_OK;
}

HRESULT CKsCrashReporter::Install(const std::string& helperPath, const std::u16string& eventSource) {
  static std::mutex installLock;
  std::lock_guard<std::mutex> hold(installLock);
  if (g_writer >= 0) return S_FALSE;
  const std::string helper = helperPath.empty() ? ProgramFolder() + "/vaultsvc_crashreport" : helperPath;
  int writer = -1;
  HRESULT hr = SpawnWriter(helper, eventSource, &writer);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = PrepareThread())) {
    close(writer);
    return hr;
  }
  g_writer = writer;
  OpenStackWalkerFiles();
  struct sigaction action = {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signo : kFatalSignals) sigaction(signo, &action, nullptr);
  std::set_terminate(OnTerminate);
  return S_OK;
}
