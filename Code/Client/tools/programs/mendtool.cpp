// mendtool: checks or repairs a vault's data store. The option word comes from "/flags:0xnnnnnnnn"; the check-only
// bit chooses the outcome's texts. The vault server runs the check or repair (the tools library's repair).
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Utf.h>
#include <Engine/EngineCodes.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr LONG kDefaultOptions = 0x4000FFF9;  // every repair check but bits 1 and 2, with the repair memory switch
constexpr LONG kCheckOnly = 0x10000000;

bool IsFlagsOption(const std::u16string& word) {
  if (word.size() < 7 || (word[0] != u'-' && word[0] != u'/')) return false;
  std::u16string name = word.substr(1, 6);
  for (char16_t& c : name) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
  return name == u"flags:";
}

// The number after "/flags:": hexadecimal, "0x" allowed, at most 32 bits; nullopt when it is no such number.
std::optional<LONG> FlagsValue(const std::u16string& text) {
  const std::string digits = WideToUtf8(text);
  if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 16);
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<LONG>(static_cast<uint32_t>(value));
}

// The option word of the second positional: a flags option's number (0 meaning the default), the default when
// there is none; nullopt for anything else, a flags option whose number cannot be read among them (a usage error,
// never a repair: a mistyped option must not start one).
std::optional<LONG> OptionWord(const char16_t* slot) {
  if (!slot) return kDefaultOptions;
  if (!IsFlagsOption(slot)) return std::nullopt;
  const std::optional<LONG> value = FlagsValue(slot + 7);
  if (!value) return std::nullopt;
  return *value == 0 ? kDefaultOptions : *value;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 4, 1};
  std::vector<std::u16string> words;
  for (int i = 0; i < argc; ++i) words.push_back(Utf8ToWide(argv[i]));
  const auto arguments = ConsoleArguments::Parse(words, program.rules);
  const std::optional<LONG> word = arguments ? OptionWord(arguments->Positional(2)) : std::nullopt;
  const bool checkOnly = word && (*word & kCheckOnly) != 0;
  program.successCode = checkOnly ? KSTOOLS_S_VAULTCHECKED : KSTOOLS_S_VAULTREPAIRED;
  program.errorCode = checkOnly ? KSTOOLS_E_VAULTINCONSISTENT : KSTOOLS_E_CANNOTREPAIRVAULT;
  // A check that found inconsistencies is headed so; one that could not run (the data store in use, the server
  // refusing) says only why, never that the vault was checked.
  if (checkOnly) {
    program.errorCodeOf = [](HRESULT result) {
      return result == KSCI_E_INVALID_RECORD ? KSTOOLS_E_VAULTINCONSISTENT : DWORD{0};
    };
  }
  program.successShowsReport = true;  // what a repair mended
  program.argumentsFit = [](const ConsoleArguments& given) {
    return given.PositionalCount() <= 2 && OptionWord(given.Positional(2)).has_value();
  };
  program.operation = [](const ConsoleArguments& given, IKSProgress* progress, IErrorInfo** error, LONG*) {
    return KsToolsRepairDatabase(given.Computer(), given.Positional(1), *OptionWord(given.Positional(2)), progress,
                                 error, nullptr);
  };
  return RunConsoleProgram(program, argc, argv);
}
