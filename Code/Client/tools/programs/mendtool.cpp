// mendtool: checks or repairs a vault's data store. The option word comes from "/flags:0xnnnnnnnn"; the check-only
// bit chooses the outcome's texts. The vault server runs the check or repair (the tools library's repair).
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Utf.h>

#include <cstdlib>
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

LONG OptionWord(const char16_t* slot) {
  if (!slot || !IsFlagsOption(slot)) return kDefaultOptions;
  const LONG value = static_cast<LONG>(std::strtoul(WideToUtf8(slot + 7).c_str(), nullptr, 16));
  return value == 0 ? kDefaultOptions : value;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 4, 1};
  std::vector<std::u16string> words;
  for (int i = 0; i < argc; ++i) words.push_back(Utf8ToWide(argv[i]));
  const auto arguments = ConsoleArguments::Parse(words, program.rules);
  const bool checkOnly = arguments && (OptionWord(arguments->Positional(2)) & kCheckOnly) != 0;
  program.successCode = checkOnly ? KSTOOLS_S_VAULTCHECKED : KSTOOLS_S_VAULTREPAIRED;
  program.errorCode = checkOnly ? KSTOOLS_E_VAULTINCONSISTENT : KSTOOLS_E_CANNOTREPAIRVAULT;
  // The server's calls of a progress sink need a marshaler the engine does not register yet: no progress is given.
  program.operation = [](const ConsoleArguments& given, IKSProgress*, IErrorInfo** error, LONG*) {
    return KsToolsRepairDatabase(given.Computer(), given.Positional(1), OptionWord(given.Positional(2)), nullptr,
                                 error, nullptr);
  };
  return RunConsoleProgram(program, argc, argv);
}
