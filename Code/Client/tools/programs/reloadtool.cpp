// reloadtool: restores the backup in a folder as the data store it names. A data store the server has open is
// never overwritten, and a failed restore leaves the earlier one as it was (the tools library's restore).
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 4, 1};
  program.successCode = KSTOOLS_S_BACKUPRESTORED;
  program.errorCode = KSTOOLS_E_CANNOTRESTOREBACKUP;
  program.operation = [](const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*) {
    return KsToolsRestoreBackupAt(arguments.Computer(), arguments.Positional(1), progress, error);
  };
  program.unknownWord = [](const ConsoleArguments& given) { return ConsoleFirstWordFrom(given, 2); };
  // The outcome's text shows the location as %4 and no vault.
  program.messageSlots = {0, 1, 3, 4};
  return RunConsoleProgram(program, argc, argv);
}
