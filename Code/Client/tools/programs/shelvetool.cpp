// shelvetool: archives a vault folder into a destination folder by an archive parameter word given as hexadecimal
// digits (as a scheduled task carries it). The outcome says how many revisions went into the archive, or that the
// word chose none (the run then ends with status 1).
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Errors.h>

#include <optional>
#include <string>

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The archive word: one to eight hexadecimal digits, "0x" allowed before them; absent gives 0; nullopt for
// anything else (a typo must not archive by a word nobody meant).
std::optional<DWORD> ArchiveWord(const char16_t* slot) {
  if (!slot) return DWORD{0};
  std::u16string digits = slot;
  if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) digits.erase(0, 2);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  DWORD word = 0;
  for (char16_t c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
    word = word * 16 + static_cast<DWORD>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  }
  return word;
}

const char16_t* UnknownWord(const ConsoleArguments& arguments) {
  if (!ArchiveWord(arguments.Positional(4))) return arguments.Positional(4);
  return ConsoleFirstWordFrom(arguments, 5);
}

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*,
            ConsoleProgram::OutcomeTexts* texts) {
  // The outcome names the folder below the vault ("Main\Team"), however the folder was written.
  std::u16string folder = arguments.Positional(2);
  while (!folder.empty() && (folder.front() == u'\\' || folder.front() == u'/')) folder.erase(0, 1);
  (*texts)[1] = folder.empty() ? u"\\" : folder;
  const HRESULT hr = KsToolsArchiveVaultFolder(0, arguments.Computer(), arguments.Positional(1),
                                               arguments.Positional(2), arguments.Positional(3),
                                               *ArchiveWord(arguments.Positional(4)), progress, error);
  if (hr == REGDB_E_CLASSNOTREG) return ConsoleOperationNotAvailable(u"Archiving a vault folder", error);
  return hr;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 7, 3};
  program.successCode = KSTOOLS_S_FOLDERARCHIVED;
  program.errorCode = KSTOOLS_E_CANNOTARCHIVEFOLDER;
  program.operationWithTexts = Run;
  program.unknownWord = UnknownWord;
  // What was archived follows the text; an archiving that took nothing says so alone.
  program.successShowsReport = true;
  program.successCodeOf = [](HRESULT result) { return result == S_OK ? KSTOOLS_S_FOLDERARCHIVED : DWORD{0}; };
  // The outcome's text shows the destination as %6.
  program.messageSlots = {1, 2, 3, 3};
  return RunConsoleProgram(program, argc, argv);
}
