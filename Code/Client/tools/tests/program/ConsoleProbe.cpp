// A console program on the front end. Its operation is the first positional argument: "ok", "false", "invalid",
// "denied" end with that result; "count" reports positions 50 and 300 of a total of 200 and then an undetermined
// total; "backup" backs up the data store named second on the computer given; "compress" compresses the vault named
// third of that data store; "recover" gathers its orphaned content streams into the folder named third.
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <Engine/EngineServer.h>

#include <Base/WideString.h>

#include <string>

namespace {

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG* count) {
  const std::u16string operation = arguments.Positional(1);
  if (operation == u"ok") return S_OK;
  if (operation == u"false") return S_FALSE;
  if (operation == u"invalid") return E_INVALIDARG;
  if (operation == u"denied") return E_ACCESSDENIED;
  if (operation == u"count") {
    progress->SetTotal(200);
    progress->SetPosition(50);
    progress->SetPosition(50);
    progress->SetPosition(300);
    progress->SetTotal(-1);
    progress->SetPosition(2);
    return S_OK;
  }
  if (operation == u"backup") {
    // The engine registers no marshaler for the progress sink's interface, so a process that does not load the
    // engine cannot hand one to the server yet: the backup runs without it.
    return KsToolsPrepareForBackup(arguments.Computer(), arguments.Positional(2), nullptr, error);
  }
  if (operation == u"compress") {
    return KsToolsCompressDatabase(arguments.Computer(), arguments.Positional(2), arguments.Positional(3), nullptr,
                                   count, error);
  }
  if (operation == u"recover") {
    return KsToolsRecoverContentStreams(arguments.Computer(), arguments.Positional(2), arguments.Positional(3),
                                        nullptr, count, error);
  }
  return E_NOTIMPL;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 5, 1};
  program.successCode = KSTOOLS_S_PREPAREDFORBACKUP;
  program.errorCode = KSTOOLS_E_CANNOTPREPAREFORBACKUP;
  program.operation = Run;
  return RunConsoleProgram(program, argc, argv);
}
