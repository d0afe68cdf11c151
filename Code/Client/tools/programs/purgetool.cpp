// purgetool: unreferences the documents of a vault's deleted static collections, in batches with a pause between
// them. The vault server does not offer the clean-up yet, so the program says so and fails.
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsMessages.h>

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 5, 1};
  program.successCode = KSTOOLS_S_STATICCOLLECTIONSCLEANED;
  program.errorCode = KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS;
  program.operation = [](const ConsoleArguments&, IKSProgress*, IErrorInfo** error, LONG*) {
    return ConsoleOperationNotAvailable(u"Cleaning up deleted static collections", error);
  };
  return RunConsoleProgram(program, argc, argv);
}
