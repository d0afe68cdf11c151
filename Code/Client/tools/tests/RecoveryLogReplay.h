// Replaying a recovery log the vault server wrote: what ksrecover is given and where it puts the documents, for the
// tests that have the server write a log and bring the documents back from it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recovery_log_test {

// The whole file, byte for byte ("" when it cannot be read).
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The user contexts named by the recover commands of log, one per command in the log's order, as the server escapes
// them.
inline std::vector<std::string> UserContextsOf(const std::string& log) {
  std::istringstream lines(log);
  std::vector<std::string> contexts;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("KSRecover %recoverdir% ", 0) != 0) continue;
    const size_t second = line.find("\" \"") + 3;
    contexts.push_back(line.substr(second, line.find('"', second) - second));
  }
  return contexts;
}

// The user context named by the last recover command of log (the text of a log whose commands all name one
// context), as the server escapes it; "" when the log has no command.
inline std::string UserContextOf(const std::string& log) {
  const std::vector<std::string> contexts = UserContextsOf(log);
  return contexts.empty() ? std::string() : contexts.back();
}

// The folder below target where ksrecover puts the documents of the user context context (as the log writes it):
// below the folders of its names (a backslash in a name escaped as "#005C"), directly below target for the root
// context ("/").
inline std::filesystem::path LandingFolderOfContext(const std::string& context, const std::filesystem::path& target) {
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

// The folder below target where ksrecover puts the documents of log: that of its user context (UserContextOf).
inline std::filesystem::path LandingFolder(const std::string& log, const std::filesystem::path& target) {
  return LandingFolderOfContext(UserContextOf(log), target);
}

}  // namespace recovery_log_test
