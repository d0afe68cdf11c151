#include <ConsoleTools/ConsoleArguments.h>

namespace {

bool IsHelpWord(const std::u16string& argument) {
  if (argument == u"--help") return true;
  return argument.size() >= 2 && (argument[0] == u'-' || argument[0] == u'/') &&
         (argument[1] == u'?' || argument[1] == u'h' || argument[1] == u'H');
}

bool NamesComputer(const std::u16string& argument) {
  return argument.size() >= 2 && (argument[0] == u'M' || argument[0] == u'm') && argument[1] == u':';
}

}  // namespace

bool ConsoleArguments::AsksForHelp(const std::vector<std::u16string>& arguments) {
  return arguments.size() >= 2 && IsHelpWord(arguments[1]);
}

std::optional<ConsoleArguments> ConsoleArguments::Parse(const std::vector<std::u16string>& arguments,
                                                        const ConsoleArgumentRules& rules) {
  if (arguments.size() < rules.minimumCount || arguments.size() > rules.maximumCount) return std::nullopt;
  ConsoleArguments parsed;
  size_t next = 1;
  if (AsksForHelp(arguments)) return std::nullopt;
  if (next < arguments.size() && NamesComputer(arguments[next])) parsed.computer_ = arguments[next++].substr(2);
  for (; next < arguments.size() && parsed.count_ < kPositionals; ++next) {
    parsed.positionals_[parsed.count_++] = arguments[next];
  }
  if (parsed.count_ < rules.minimumPositionals) return std::nullopt;
  return parsed;
}

const char16_t* ConsoleArguments::Positional(size_t index) const {
  if (index < 1 || index > count_) return nullptr;
  return positionals_[index - 1].c_str();
}
