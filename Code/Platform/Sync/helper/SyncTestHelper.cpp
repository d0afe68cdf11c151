// Second process for the cross-process tests. Usage: cv_sync_test_helper <command> <name>
//   hold-mutex    creates the named mutex owned, prints "ready", then waits to be killed
//   set-event     opens the named event and sets it
//   create-event  creates the named event and prints the last error, holding it until stdin closes
//   message-id    prints RegisterWindowMessageW(name)
// Exit status 0 on success, 1 on failure.
#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Sync/Sync.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::u16string name = Utf8ToWide(argv[2]);
  const char* command = argv[1];
  if (std::strcmp(command, "hold-mutex") == 0) {
    if (!CreateMutexW(nullptr, TRUE, name.c_str())) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
  }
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
