// savetool: takes the engine's consistent backup of a data store (its database and content streams) into its
// backup location, after setting a new location when one is given (a relative one lies in the caller's folder);
// "-createVET" also exports the environment template there.
#include <ConsoleTools/ConsolePaths.h>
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

// A word that begins with "-" and is no known option, or a word after the location and the option: a mistyped option
// must not become a backup location. (A word that begins with "/" is the option only when it is "/createVET": any
// other is a path.)
const char16_t* UnknownWord(const ConsoleArguments& arguments) {
  for (size_t slot = 2; slot <= 3; ++slot) {
    const char16_t* value = arguments.Positional(slot);
    if (value && value[0] == u'-' && !IsExportOption(value)) return value;
  }
  return ConsoleFirstWordFrom(arguments, 4);
}

// The new backup location, when slot 2 or 3 names one (the second one stays), and whether the template export is
// asked for.
HRESULT ReadSlots(const ConsoleArguments& arguments, std::u16string* location, bool* exportTemplate,
                  IErrorInfo** error) {
  for (size_t slot = 2; slot <= 3; ++slot) {
    const char16_t* value = arguments.Positional(slot);
    if (!value || !*value) continue;
    if (IsExportOption(value)) {
      *exportTemplate = true;
      continue;
    }
    const HRESULT hr = ConsoleServerPath(arguments.Computer(), value, location, error);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The backup at the new location when one is given: the server sets the location and takes the backup there as
// one step (a location it refuses fails the run rather than a backup going to the old one; a backup that fails
// puts the earlier location back, so that a failed run changes no setting).
HRESULT Backup(const char16_t* computer, const char16_t* dataStore, const std::u16string& location,
               IKSProgress* progress, IErrorInfo** error) {
  if (location.empty()) return KsToolsPrepareForBackup(computer, dataStore, progress, error);
  return KsToolsPrepareForBackupAt(computer, dataStore, location.c_str(), progress, error);
}

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*) {
  const char16_t* computer = arguments.Computer();
  const char16_t* dataStore = arguments.Positional(1);
  bool exportTemplate = false;
  std::u16string newLocation;
  HRESULT hr = ReadSlots(arguments, &newLocation, &exportTemplate, error);
  if (SUCCEEDED(hr)) hr = Backup(computer, dataStore, newLocation, progress, error);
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
  program.unknownWord = UnknownWord;
  return RunConsoleProgram(program, argc, argv);
}
