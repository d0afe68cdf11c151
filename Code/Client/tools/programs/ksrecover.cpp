// ksrecover: brings the documents a recovery log names back from the vault's stream files. It reads the log as
// data, never as commands: each recover command line gives a stream file (relative to the recover directory), the
// user context and the document's place in the vault (folder path and name), in the escaped form of the vault
// server ('#' and four hexadecimal digits for every character a command interpreter would act on). Each document
// is copied to its place below the target directory (below the folders of its user context's names when that is not
// the vault's root context), its folders made as needed; other lines (remarks, checks,
// the header and trailer) are passed over. Nothing named in the log is ever run.
//
// Usage: ksrecover <recovery log> <recover directory> <target directory>
// Prints "recovered=N failed=M" and a line for each command that could not be carried out (a malformed line, a
// place or stream name that would leave its directory, a missing stream file, a document already present), how
// many remarks the log holds (the vault server's lines that name what it left out and why), and says so when the
// log lists no document at all; exit status 0 when every command was carried out, 1 when the log lists none
// (nothing was recovered, which is no success), 2 otherwise, 3 for a usage error (0 when the usage was asked for).
#include <Base/Utf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kCommand[] = "KSRecover %recoverdir% ";
// The vault server's remarks: the current form's and the older form's.
constexpr char kRemark[] = "rem RecoveryLog: ";
constexpr char kOlderRemark[] = "REM Failed to get ";

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The text of its escaped form; nullopt for a malformed escape.
std::optional<std::u16string> Unescape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'#') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    for (size_t k = 1; k <= 4; ++k) {
      const int digit = i + k < text.size() ? HexDigit(text[i + k]) : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out += static_cast<char16_t>(value);
    i += 4;
  }
  return out;
}

// One name of a path: it must stay one component of the path it is put in.
bool IsSafeComponent(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'/' || c == 0) return false;
  }
  return true;
}

// The components of an escaped path whose separators are separator; nullopt when any is malformed or unsafe.
std::optional<std::vector<std::u16string>> Components(const std::u16string& escaped, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = escaped.find(separator, start);
    const std::u16string piece =
        escaped.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!piece.empty()) {
      std::optional<std::u16string> name = Unescape(piece);
      if (!name || !IsSafeComponent(*name)) return std::nullopt;
      parts.push_back(*name);
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// The three quoted arguments of a command line (after the fixed words); nullopt when the line has another shape.
std::optional<std::vector<std::u16string>> Arguments(const std::u16string& rest) {
  std::vector<std::u16string> arguments;
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && (at >= rest.size() || rest[at++] != u' ')) return std::nullopt;
    if (at >= rest.size() || rest[at++] != u'"') return std::nullopt;
    const size_t close = rest.find(u'"', at);
    if (close == std::u16string::npos) return std::nullopt;
    arguments.push_back(rest.substr(at, close - at));
    at = close + 1;
  }
  if (at != rest.size()) return std::nullopt;
  return arguments;
}

fs::path Below(const fs::path& root, const std::vector<std::u16string>& parts) {
  fs::path path = root;
  for (const std::u16string& part : parts) path /= WideToUtf8(part);
  return path;
}

// Carries out one command; an empty text on success, else why not.
std::string Recover(const std::u16string& rest, const fs::path& recoverDir, const fs::path& target) {
  const std::optional<std::vector<std::u16string>> arguments = Arguments(rest);
  if (!arguments) return "not a recover command";
  const auto stream = Components((*arguments)[0], u'/');
  if (!stream) return "the stream file name is not a name below the recover directory";
  // The vault's root context ("/" or "\\") is the target directory itself; any other context (a work area, a
  // user's work list) is a folder of its names below it, so that a working copy and the version it was taken from
  // come back to places of their own.
  const std::u16string& contextText = (*arguments)[1];
  std::vector<std::u16string> contextParts;
  if (contextText != u"/" && contextText != u"\\") {
    const auto context = Components(contextText, u'\\');
    if (!context) return "the user context is not a path of names";
    contextParts = *context;
  }
  const auto place = Components((*arguments)[2], u'\\');
  if (!place) return "the document's place is not a path of names";
  const fs::path source = Below(recoverDir, *stream);
  const fs::path destination = Below(Below(target, contextParts), *place);
  std::error_code failed;
  if (!fs::is_regular_file(source, failed)) return "the stream file " + source.string() + " is missing";
  fs::create_directories(destination.parent_path(), failed);
  if (failed) return "the folder " + destination.parent_path().string() + " cannot be made: " + failed.message();
  if (!fs::copy_file(source, destination, fs::copy_options::none, failed)) {
    return "the document " + destination.string() + " cannot be written: " + failed.message();
  }
  return {};
}

bool AsksForHelp(int argc, char** argv) {
  if (argc != 2) return false;
  const std::string word = argv[1];
  return word == "--help" || word == "-?" || word == "/?" || word == "-h" || word == "/h";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: ksrecover <recovery log> <recover directory> <target directory>\n", stdout);
    return AsksForHelp(argc, argv) ? 0 : 3;
  }
  std::ifstream log(argv[1], std::ios::binary);
  if (!log) {
    std::printf("the recovery log %s cannot be read\n", argv[1]);
    return 2;
  }
  const fs::path recoverDir = argv[2], target = argv[3];
  long recovered = 0, failedCount = 0, lineNumber = 0;
  long remarks = 0;
  for (std::string line; std::getline(log, line);) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(kRemark, 0) == 0 || line.rfind(kOlderRemark, 0) == 0) ++remarks;
    if (line.rfind(kCommand, 0) != 0) continue;
    const std::string why = Recover(Utf8ToWide(line.substr(sizeof kCommand - 1)), recoverDir, target);
    if (why.empty()) {
      ++recovered;
    } else {
      ++failedCount;
      std::printf("line %ld: %s\n", lineNumber, why.c_str());
    }
  }
  std::printf("recovered=%ld failed=%ld\n", recovered, failedCount);
  if (remarks) {
    std::printf("the log names what it left out or changed in %ld %s (its \"rem\" lines)\n", remarks,
                remarks == 1 ? "remark" : "remarks");
  }
  if (recovered + failedCount == 0) {
    std::printf("the recovery log %s lists no document: nothing was recovered\n", argv[1]);
    return 1;
  }
  return failedCount == 0 ? 0 : 2;
}
