#include <Base/CvCommandLine.h>

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The state of one pass over a command line (UTF-8: every character that matters is ASCII).
struct Scan {
  std::string_view text;
  size_t at = 0;
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // also true for a word of quotes only ('' is an empty argument)
  std::string refusal;
};

// What a shell would do with c outside quotes beyond splitting and quoting, or null for a plain character.
const char* ShellSyntax(char c, bool opensWord) {
  switch (c) {
    case ';':
    case '&':
    case '|': return "a command separator or operator";
    case '(':
    case ')': return "a subshell or function parenthesis";
    case '\n': return "a line break (a second command)";
    case '<':
    case '>': return "a redirection";
    case '$': return "a variable or command substitution";
    case '`': return "a command substitution";
    case '*':
    case '?':
    case '[': return "a file-name pattern";
    case '~': return opensWord ? "a home-folder expansion" : nullptr;
    case '#': return opensWord ? "a comment" : nullptr;
    default: return nullptr;
  }
}

bool Refuse(Scan& scan, const char* what, size_t where) {
  const char shown = scan.text[where] == '\n' ? ' ' : scan.text[where];
  scan.refusal = std::string(what) + " ('" + shown + "' at character " + std::to_string(where + 1) + ")";
  return false;
}

void EndWord(Scan& scan) {
  if (scan.inWord) scan.words.push_back(std::move(scan.word));
  scan.word.clear();
  scan.inWord = false;
}

// From the opening quote: everything up to the next single quote, literally.
bool SingleQuoted(Scan& scan) {
  const size_t close = scan.text.find('\'', scan.at + 1);
  if (close == std::string_view::npos) return Refuse(scan, "an unterminated single quote", scan.at);
  scan.word.append(scan.text.substr(scan.at + 1, close - scan.at - 1));
  scan.at = close + 1;
  scan.inWord = true;
  return true;
}

// From the opening quote: a backslash escapes only $ ` " \ and a line break (which it removes); an unescaped
// $ or ` would expand, so it is refused.
bool DoubleQuoted(Scan& scan) {
  constexpr std::string_view kEscapable = "$`\"\\\n";
  const size_t open = scan.at;
  for (++scan.at; scan.at < scan.text.size(); ++scan.at) {
    const char c = scan.text[scan.at];
    if (c == '"') {
      ++scan.at;
      scan.inWord = true;
      return true;
    }
    if (c == '$' || c == '`') return Refuse(scan, ShellSyntax(c, false), scan.at);
    if (c == '\\' && scan.at + 1 < scan.text.size() && kEscapable.find(scan.text[scan.at + 1]) != kEscapable.npos) {
      ++scan.at;
      if (scan.text[scan.at] != '\n') scan.word += scan.text[scan.at];
      continue;
    }
    scan.word += c;
  }
  return Refuse(scan, "an unterminated double quote", open);
}

// From an unquoted backslash: the next character literally; before a line break both go (the lines join); as
// the last character it stays, as the shell keeps it.
void Escaped(Scan& scan) {
  if (scan.at + 1 >= scan.text.size()) {
    scan.word += '\\';
    scan.inWord = true;
    ++scan.at;
    return;
  }
  const char next = scan.text[scan.at + 1];
  if (next != '\n') {
    scan.word += next;
    scan.inWord = true;
  }
  scan.at += 2;
}

bool Run(Scan& scan) {
  while (scan.at < scan.text.size()) {
    const char c = scan.text[scan.at];
    if (c == ' ' || c == '\t') {
      EndWord(scan);
      ++scan.at;
    } else if (c == '\'') {
      if (!SingleQuoted(scan)) return false;
    } else if (c == '"') {
      if (!DoubleQuoted(scan)) return false;
    } else if (c == '\\') {
      Escaped(scan);
    } else if (const char* what = ShellSyntax(c, !scan.inWord)) {
      return Refuse(scan, what, scan.at);
    } else {
      scan.word += c;
      scan.inWord = true;
      ++scan.at;
    }
  }
  EndWord(scan);
  return true;
}

bool IsExecutableFile(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

DWORD CvCommandLine::Split(const std::u16string& commandLine, std::vector<std::string>* words,
                                std::string* refusal) {
  words->clear();
  refusal->clear();
  const std::string text = WideToUtf8(commandLine);
  Scan scan;
  scan.text = text;
  if (!Run(scan)) {
    *refusal = std::move(scan.refusal);
    return ERROR_BAD_EXE_FORMAT;
  }
  if (scan.words.empty() || scan.words.front().empty()) {
    *refusal = "no program named";
    return ERROR_BAD_EXE_FORMAT;
  }
  *words = std::move(scan.words);
  return ERROR_SUCCESS;
}

std::string CvCommandLine::ProgramFile(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable ? variable : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find(':', at), path.size());
    const std::string_view folder = path.substr(at, end - at);
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    at = end + 1;
  }
  return {};
}
