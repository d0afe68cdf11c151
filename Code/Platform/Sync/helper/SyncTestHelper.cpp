// Second process for the cross-process tests. Usage: cv_sync_test_helper <command> <name>
//   hold-mutex    creates the named mutex owned, prints "ready", then waits to be killed
//   hold-mutex-pidns  the same from a child in a new pid namespace (killed with this process); prints
//                 "unsupported" when no namespace can be made
//   set-event     opens the named event and sets it
//   create-event  creates the named event and prints the last error, holding it until stdin closes
//   message-id    prints RegisterWindowMessageW(name)
// Exit status 0 on success, 1 on failure.
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Sync/Sync.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void HoldMutex(const std::u16string& name) {
  if (!CreateMutexW(nullptr, TRUE, name.c_str())) _exit(1);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

// The owner then has pid 1 in its namespace, which names another (live) process outside it.
int HoldMutexInPidNamespace(const std::u16string& name) {
  if (unshare(CLONE_NEWPID) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
    std::printf("unsupported\n");
    return 0;
  }
  pid_t child = fork();  // this program has no other thread
  if (child < 0) return 1;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    HoldMutex(name);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::u16string name = Utf8ToWide(argv[2]);
  const char* command = argv[1];
  if (std::strcmp(command, "hold-mutex") == 0) HoldMutex(name);
  if (std::strcmp(command, "hold-mutex-pidns") == 0) return HoldMutexInPidNamespace(name);
  if (std::strcmp(command, "set-event") == 0) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    return event && SetEvent(event) ? 0 : 1;
  }
  if (std::strcmp(command, "create-event") == 0) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    std::printf("%u\n", event ? GetLastError() : 0xFFFFFFFFu);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return event ? 0 : 1;
  }
  if (std::strcmp(command, "message-id") == 0) {
    std::printf("%u\n", RegisterWindowMessageW(name.c_str()));
    return 0;
  }
  return 2;
}
