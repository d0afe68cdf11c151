#include <TestSupport/ProcessMemory.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A field of the process's status ("VmRSS") in kilobytes; -1 when it has none.
long StatusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string label = field + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, label.size(), label) == 0) return std::atol(line.c_str() + label.size());
  }
  return -1;
}

}  // namespace

long CvResidentKilobytes(pid_t pid) { return StatusKilobytes(pid, "VmRSS"); }

long CvPeakResidentKilobytes(pid_t pid) { return StatusKilobytes(pid, "VmHWM"); }

bool CvResetPeakResident(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5" << std::flush;  // "5" sets the peak resident size back, and nothing else
  return static_cast<bool>(clear);
}
