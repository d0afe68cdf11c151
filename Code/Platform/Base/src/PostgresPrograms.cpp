#include <Base/PostgresPrograms.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// The folder name as a version number ("9.6", "16"), nullopt when it is something else.
std::optional<double> VersionOf(const std::string& name) {
  if (name.empty() || name[0] < '0' || name[0] > '9') return std::nullopt;
  char* end = nullptr;
  const double version = std::strtod(name.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return version;
}

}  // namespace

std::string CvNewestPostgresBinFolder(const std::string& program, const std::string& root) {
  std::error_code ec;
  std::string best;
  double bestVersion = -1;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::optional<double> version = VersionOf(entry.path().filename().string());
    if (!version || *version <= bestVersion) continue;
    const std::filesystem::path bin = entry.path() / "bin";
    if (!std::filesystem::is_regular_file(bin / program, ec)) continue;
    bestVersion = *version;
    best = bin.string() + "/";
  }
  return best;
}
