// What tests and benchmarks that start a real server do first, as an installation does: register a module by
// running its DllRegisterServer in this process (the module stays loaded, so its interfaces' proxies serve the
// caller too), and run a program with one argument to its end (a server's "-RegServer"). Header only; its users
// link the module loader.
#pragma once

#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <sys/wait.h>
#include <unistd.h>

// True when the module at path loads and its DllRegisterServer answers S_OK.
inline bool CvRegisterModule(const char* path) {
  HMODULE module = LoadLibraryW(Utf8ToWide(path).c_str());
  if (!module) return false;
  auto registerServer =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  return registerServer && registerServer() == S_OK;
}

// The exit status of program run with argument; -1 when it did not end by itself.
inline int CvRunProgram(const char* program, const char* argument) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
