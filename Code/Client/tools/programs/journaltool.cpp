// journaltool: has the vault server write the recovery log of a vault: the file from which the recovery program
// brings the vault's documents back after a loss of its database. Run from a scheduled task with /INCREMENTAL, it
// writes a new numbered log on every run, beside the earlier ones, and with /DAYSTOKEEP=nn deletes the numbered
// logs older than that many days. The server writes the log only inside the data store's folder for recovery logs
// (a relative name is taken below it), and the outcome names the file written and what the log left out.
#include <ConsoleTools/ConsolePaths.h>
#include <ConsoleTools/ConsoleProgram.h>
#include <ConsoleTools/RecoveryLogNames.h>

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <ctime>
#include <string>

namespace {

constexpr int kMostDaysToKeep = 99;

// "-WORD" or "/WORD" exactly, in upper case as the usage writes it (nothing after it); with a prefix word, the
// digits after it (at least one, nothing else) into *rest.
bool IsOption(const char16_t* slot, const std::u16string& word, std::u16string* rest = nullptr) {
  if (!slot || (slot[0] != u'-' && slot[0] != u'/')) return false;
  const std::u16string text = slot + 1;
  if (!rest) return text == word;
  if (text.size() <= word.size() || text.compare(0, word.size(), word) != 0) return false;
  *rest = text.substr(word.size());
  for (char16_t c : *rest) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The decimal number of digits, at most a million (any more counts as that).
int DecimalOf(const std::u16string& digits) {
  long value = 0;
  for (size_t at = 0; at < digits.size() && value < 1000000; ++at) value = value * 10 + (digits[at] - u'0');
  return static_cast<int>(value);
}

struct Options {
  bool incremental = false;
  bool renditions = false;
  int daysToKeep = 0;
  const char16_t* unknown = nullptr;  // the first word that is no option in its place (a usage error)
};

// Slots 3 to 5: /INCREMENTAL, then /DAYSTOKEEP=nn only after it, then /RENDITIONS; nothing else, nothing after.
Options ParseOptions(const ConsoleArguments& arguments) {
  Options options;
  size_t next = 3;
  if (IsOption(arguments.Positional(3), u"INCREMENTAL")) {
    options.incremental = true;
    next = 4;
    std::u16string days;
    if (IsOption(arguments.Positional(4), u"DAYSTOKEEP=", &days)) {
      const int value = DecimalOf(days);
      options.daysToKeep = value > kMostDaysToKeep ? 0 : value;
      next = 5;
    }
  }
  if (IsOption(arguments.Positional(next), u"RENDITIONS")) {
    options.renditions = true;
    ++next;
  }
  options.unknown = ConsoleFirstWordFrom(arguments, next);
  return options;
}

// The log's name as the server takes it (*file): as given, a relative name taken below the data store's folder for
// recovery work by the server; for an incremental log the numbered name, looked for where the server writes it
// (*searched, the unnumbered name there: a relative name below that folder as this computer's registry names it,
// and then given to the server whole).
HRESULT LogName(const ConsoleArguments& arguments, bool incremental, std::u16string* file, std::u16string* searched,
                IErrorInfo** error) {
  *file = *searched = arguments.Positional(2);
  if (!incremental) return S_OK;
  if (!ConsoleIsRootedPath(*searched)) {
    BStr folder;
    HRESULT hr = KsToolsGetRecoveryLogFolder(arguments.Computer(), arguments.Positional(1), &folder);
    if (SUCCEEDED(hr) && !folder.Get()) hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (FAILED(hr)) {
      return ConsoleFail(hr, u"The data store's folder for recovery work (its setting \"RecoveryLogFolder\") cannot "
                             u"be read, so the number of the next incremental log cannot be found.", error);
    }
    *searched = std::u16string(folder.View()) + u"/" + *searched;
  }
  const RecoveryLogNames names(*searched);
  int number = 0;
  if (const HRESULT hr = names.NextNumber(&number); FAILED(hr)) {
    const std::u16string why =
        hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)
            ? u"Every numbered recovery log name is in use; delete older logs or keep fewer days."
            : u"The folder of the numbered logs '" + *searched + u"' cannot be read, so the number of the next one "
                                                                  u"cannot be found.";
    return ConsoleFail(hr, why.c_str(), error);
  }
  *file = names.Numbered(number);
  return S_OK;
}

HRESULT Run(const ConsoleArguments& arguments, IKSProgress* progress, IErrorInfo** error, LONG*,
            ConsoleProgram::OutcomeTexts* texts) {
  const char16_t* computer = arguments.Computer();
  const char16_t* dataStore = arguments.Positional(1);
  const Options options = ParseOptions(arguments);
  // The outcome names the data store as the vault (%5) and the file actually written (%6).
  (*texts)[2] = dataStore;
  std::u16string file, searched;
  HRESULT hr = LogName(arguments, options.incremental, &file, &searched, error);
  (*texts)[3] = file;
  if (FAILED(hr)) return hr;
  BSTR section = nullptr;
  hr = KsToolsGetFirstSection(computer, dataStore, &section, nullptr);
  if (hr == S_FALSE) {
    // Nothing would be written: that is no success.
    return ConsoleFail(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), u"The data store holds no vault.", error);
  }
  if (FAILED(hr)) {
    // Why the vault's sections could not be read (a vault that is not registered, a server that refused) is the
    // error object the failed call left on the thread.
    if (error && !*error) GetErrorInfo(0, error);
    return hr;
  }
  BStr written;
  hr = KsToolsCreateRecoveryLogWithProgress(computer, dataStore, section, file.c_str(), options.incremental ? 1 : 0,
                                            options.renditions ? 1 : 0, progress, &written, error);
  SysFreeString(section);
  if (written.Get()) (*texts)[3] = written.View();
  if (hr == S_OK && options.daysToKeep > 0) {
    RecoveryLogNames(searched).DeleteOlderThan(options.daysToKeep, std::time(nullptr));
  }
  return hr;
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleProgram program;
  program.rules = {2, 9, 2};
  program.successCode = KSTOOLS_S_RECOVERYLOGCREATED;
  program.errorCode = KSTOOLS_E_CANNOTCREATERECOVERYLOG;
  program.operationWithTexts = Run;
  program.unknownWord = [](const ConsoleArguments& given) { return ParseOptions(given).unknown; };
  program.successShowsReport = true;  // the log's summary: what it holds and what it left out
  return RunConsoleProgram(program, argc, argv);
}
