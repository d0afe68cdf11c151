// The command line of a console maintenance program: an optional first argument "M:<computer>" (empty: this
// computer), then up to six positional arguments; a first argument of "-" or "/" followed by "?", "h" or "H"
// (or "--help") asks for the usage.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

struct ConsoleArgumentRules {
  size_t minimumCount = 1;  // of all arguments, the program name included
  size_t maximumCount = 8;
  size_t minimumPositionals = 0;
};

class ConsoleArguments {
 public:
  static constexpr size_t kPositionals = 6;

  // Whether the arguments (arguments[0] the program name) ask for the usage ("/?", "-h", "--help", ...).
  static bool AsksForHelp(const std::vector<std::u16string>& arguments);
  // The arguments (arguments[0] the program name) read by rules; nullopt when the usage is to be printed.
  static std::optional<ConsoleArguments> Parse(const std::vector<std::u16string>& arguments,
                                               const ConsoleArgumentRules& rules);

  // The computer named by "M:"; null for none or "M:" alone (this computer).
  const char16_t* Computer() const { return computer_.empty() ? nullptr : computer_.c_str(); }
  // Positional argument index (1 to 6); null when not given.
  const char16_t* Positional(size_t index) const;
  size_t PositionalCount() const { return count_; }

 private:
  std::u16string computer_;
  std::array<std::u16string, kPositionals> positionals_;
  size_t count_ = 0;
};
