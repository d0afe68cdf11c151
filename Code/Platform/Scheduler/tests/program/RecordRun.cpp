// The program a test's work item runs: writes its working directory, the descriptors it was given beyond the
// standard three ("fds:" and their numbers), and its arguments, one a line, to <state root>/ran.txt, and ends
// with exit status 7, so a test sees how it was started and what it returned.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

std::string InheritedDescriptors() {
  std::string list = "fds:";
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return list + " ?";
  while (dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(folder)) list += " " + std::to_string(fd);
  }
  closedir(folder);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("CORVANA_ROOT");
  if (!root) return 1;
  const std::string descriptors = InheritedDescriptors();
  const std::string path = std::string(root) + "/ran.txt.tmp";
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return 1;
  char cwd[4096] = {};
  std::fprintf(out, "%s\n%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?", descriptors.c_str());
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fclose(out);
  // Whole or not at all: the test reads the file once it exists.
  std::rename(path.c_str(), (std::string(root) + "/ran.txt").c_str());
  return 7;
}
