// savetool: takes the engine's consistent backup of a data store into its backup location, after setting a new
// location when one is given; "-createVET" also exports the environment template there.
#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsTemplates.h>

#include <Com/BStr.h>

#include <string>

namespace {

bool IsExportOption(const char16_t* slot) {
  const std::u16string word = slot;
  if (word.size() != 10 || (word[0] != u'-' && word[0] != u'/')) return false;
  std::u16string name = word.substr(1);
  for (char16_t& c : name) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
  return name == u"CREATEVET";
}

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*) {
  const char16_t* computer = arguments.Computer();
  const char16_t* dataStore = arguments.Positional(1);
  bool exportTemplate = false;
  for (size_t slot = 2; slot <= 3; ++slot) {
    const char16_t* value = arguments.Positional(slot);
    if (!value || !*value) continue;
    if (IsExportOption(value)) {
      exportTemplate = true;
      continue;
    }
    // The server refuses the location only to an account it refuses the backup as well, so the backup's own
    // result tells the outcome.
    KsToolsSetBackupLocation(computer, dataStore, value, nullptr);
  }
  HRESULT hr = KsToolsPrepareForBackup(computer, dataStore, progress, error);
  if (FAILED(hr) || !exportTemplate) return hr;
  BStr location;
  hr = KsToolsGetBackupLocation(computer, dataStore, &location, nullptr);
  if (FAILED(hr)) return hr;
  BStr written;
  hr = KsToolsExportEnvTemplate(0, computer, dataStore, location.Get(), nullptr, &written, nullptr);
  // The template class is installed beside the vault server, not with these tools: without it, say so.
  if (hr == REGDB_E_CLASSNOTREG) return ConsoleOperationNotAvailable(u"Exporting the environment template", error);
  return hr;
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
