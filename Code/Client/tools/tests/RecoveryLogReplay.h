// Replaying a recovery log the vault server wrote: what ksrecover is given and where it puts the documents, for the
// tests that have the server write a log and bring the documents back from it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace recovery_log_test {

// The whole file, byte for byte ("" when it cannot be read).
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The user context named by the last recover command of log (the text of a log whose commands all name one
// context), as the server escapes it; "" when the log has no command.
inline std::string UserContextOf(const std::string& log) {
  std::istringstream lines(log);
  std::string context;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("KSRecover %recoverdir% ", 0) != 0) continue;
    const size_t second = line.find("\" \"") + 3;
    context = line.substr(second, line.find('"', second) - second);
  }
  return context;
}

// The folder below target where ksrecover puts the documents of log: below the folders of its user context's names
// (a backslash in a name escaped as "#005C"), directly below target for the root context ("/").
inline std::filesystem::path LandingFolder(const std::string& log, const std::filesystem::path& target) {
  const std::string context = UserContextOf(log);
  std::filesystem::path landed = target;
  for (size_t at = 1; context != "/" && at < context.size();) {
    size_t end = context.find('\\', at);
    if (end == std::string::npos) end = context.size();
    std::string name = context.substr(at, end - at);
    for (size_t hash; (hash = name.find("#005C")) != std::string::npos;) name.replace(hash, 5, "\\");
    landed /= name;
    at = end + 1;
  }
  return landed;
}

}  // namespace recovery_log_test
