// purgetool: ends the memberships of the documents left in a vault's deleted static collections, in batches with
// a pause between them; the outcome shows how many documents were handled. The progress line is the program's
// own: the batches are counted here, between the server's calls.
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Utf.h>

#include <cstdlib>

namespace {

constexpr LONG kDefaultBatch = 1000;

// The decimal number slot holds; 0 for none.
LONG Number(const char16_t* slot) {
  return slot ? static_cast<LONG>(std::strtol(WideToUtf8(slot).c_str(), nullptr, 10)) : 0;
}

// Whether slot is absent or a decimal number of at most nine digits, nothing else.
bool IsNumberOrAbsent(const char16_t* slot) {
  if (!slot) return true;
  const std::u16string text = slot;
  if (text.empty() || text.size() > 9) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG* count) {
  const LONG batch = Number(arguments.Positional(2));
  return KsToolsCleanDeletedStaticCollections(arguments.Computer(), arguments.Positional(1),
                                              batch == 0 ? kDefaultBatch : batch, Number(arguments.Positional(3)),
                                              progress, count, error);
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 5, 1};
  program.successCode = KSTOOLS_S_STATICCOLLECTIONSCLEANED;
  program.errorCode = KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS;
  program.operation = Run;
  program.argumentsFit = [](const ConsoleArguments& given) {
    return IsNumberOrAbsent(given.Positional(2)) && IsNumberOrAbsent(given.Positional(3));
  };
  return RunConsoleProgram(program, argc, argv);
}
