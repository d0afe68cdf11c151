// Names the addresses of another (crashed, waiting) process with libdw: the module each lies in and the nearest
// symbol, demangled. Reads /proc/<pid>/maps and the modules' files; it does not stop or trace the process.
#pragma once

#include "KsFaultDescription.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

struct Dwfl;

class CKsStackSymbolizer {
 public:
  explicit CKsStackSymbolizer(pid_t pid);
  ~CKsStackSymbolizer();
  CKsStackSymbolizer(const CKsStackSymbolizer&) = delete;
  CKsStackSymbolizer& operator=(const CKsStackSymbolizer&) = delete;

  KsFaultModule ModuleOf(uint64_t address) const;
  // "0x<address>  <module file>; <symbol> + <n> bytes" and a line feed. returnAddress: the address follows a
  // call, so the symbol is looked up one byte earlier (a call at the end of a function).
  std::string FrameLine(uint64_t address, bool returnAddress) const;
  const std::string& ProgramPath() const { return programPath_; }
  uint64_t ProgramBase() const { return programBase_; }

 private:
  std::string SymbolText(uint64_t address, bool returnAddress) const;

  Dwfl* dwfl_ = nullptr;
  std::string programPath_;
  uint64_t programBase_ = 0;
};
