// shelvetool: archives a vault folder into a destination folder by an archive parameter word given as hexadecimal
// digits (as a scheduled task carries it).
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Errors.h>
#include <Base/Utf.h>

#include <cstdlib>

namespace {

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*) {
  const char16_t* flags = arguments.Positional(4);
  const DWORD word = flags ? static_cast<DWORD>(std::strtoul(WideToUtf8(flags).c_str(), nullptr, 16)) : 0;
  const HRESULT hr = KsToolsArchiveVaultFolder(0, arguments.Computer(), arguments.Positional(1),
                                               arguments.Positional(2), arguments.Positional(3), word, progress, error);
  if (hr == REGDB_E_CLASSNOTREG) return ConsoleOperationNotAvailable(u"Archiving a vault folder", error);
  return hr;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 7, 3};
  program.successCode = KSTOOLS_S_FOLDERARCHIVED;
  program.errorCode = KSTOOLS_E_CANNOTARCHIVEFOLDER;
  program.operation = Run;
  // The outcome's text shows the destination as %6.
  program.messageSlots = {1, 2, 3, 3};
  return RunConsoleProgram(program, argc, argv);
}
