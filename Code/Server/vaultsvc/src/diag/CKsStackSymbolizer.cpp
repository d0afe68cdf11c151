#include "CKsStackSymbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = nullptr,
    .debuginfo_path = nullptr,
};

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Demangled(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = status == 0 && plain ? plain : name;
  std::free(plain);
  return text;
}

}  // namespace

CKsStackSymbolizer::CKsStackSymbolizer(pid_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
  char path[PATH_MAX] = {};
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n > 0) programPath_.assign(path, static_cast<size_t>(n));
  dwfl_ = dwfl_begin(&kCallbacks);
  if (!dwfl_) return;
  if (dwfl_linux_proc_report(dwfl_, pid) != 0) {
    dwfl_end(dwfl_);
    dwfl_ = nullptr;
    return;
  }
  dwfl_report_end(dwfl_, nullptr, nullptr);
  dwfl_getmodules(
      dwfl_,
      [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* self) -> int {
        auto* symbolizer = static_cast<CKsStackSymbolizer*>(self);
        if (name && symbolizer->programPath_ == name) {
          symbolizer->programBase_ = start;
          return DWARF_CB_ABORT;
        }
        (void)module;
        return DWARF_CB_OK;
      },
      this, 0);
}

CKsStackSymbolizer::~CKsStackSymbolizer() {
  if (dwfl_) dwfl_end(dwfl_);
}

KsFaultModule CKsStackSymbolizer::ModuleOf(uint64_t address) const {
  KsFaultModule module;
  Dwfl_Module* found = dwfl_ ? dwfl_addrmodule(dwfl_, address) : nullptr;
  if (!found) return module;
  Dwarf_Addr start = 0;
  const char* name = dwfl_module_info(found, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  module.known = true;
  module.base = start;
  module.path = name ? name : "";
  return module;
}

std::string CKsStackSymbolizer::SymbolText(uint64_t address, bool returnAddress) const {
  const uint64_t lookup = returnAddress && address ? address - 1 : address;
  Dwfl_Module* module = dwfl_ ? dwfl_addrmodule(dwfl_, lookup) : nullptr;
  if (!module) return "<no symbol>";
  GElf_Off offset = 0;
  GElf_Sym symbol;
  const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
  if (!name) return "<no symbol>";
  if (returnAddress) offset += 1;
  std::string text = Demangled(name);
  if (offset != 0) text += " + " + std::to_string(offset) + " bytes";
  return text;
}

std::string CKsStackSymbolizer::FrameLine(uint64_t address, bool returnAddress) const {
  char head[100];
  std::snprintf(head, sizeof head, "0x%016llx  ", static_cast<unsigned long long>(address));
  const KsFaultModule module = ModuleOf(returnAddress && address ? address - 1 : address);
  return head + (module.known ? FileName(module.path) : std::string("Unknown")) + "; " +
         SymbolText(address, returnAddress) + "\n";
}
