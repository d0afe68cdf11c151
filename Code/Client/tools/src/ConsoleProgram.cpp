#include <ConsoleTools/ConsoleProgram.h>
#include <ConsoleTools/ConsoleProgressLine.h>

#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsProgress.h>

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/CallSecurity.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>
#include <Rpc/Rpc.h>

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

void WriteBytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

void WriteString(UINT id) {
  char16_t text[257] = {};
  if (LoadStringW(GetModuleHandleW(nullptr), id, text, 257) > 0) WriteConsoleText(text);
}

void PrintUsage() { WriteString(kConsoleUsageText); }

std::string ResultLine(HRESULT result) {
  char line[64];
  std::snprintf(line, sizeof line, "\nResult: 0x%08X\n", static_cast<unsigned>(result));
  return line;
}

// The process accepts the vault server's calls of its progress sink from the accounts of this computer (the
// remote calls tell them apart by their credentials); privacy is asked for every call it makes.
// The remote calls are what reaches the vault server; referring to them keeps their library in the program.
void InitializeCom(bool* joined) {
  CvRpcLoaded();
  *joined = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (*joined) {
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
  }
}

HRESULT RunOperation(const ConsoleProgram& program, const ConsoleArguments& arguments, IErrorInfo** error,
                     LONG* count, ConsoleProgram::OutcomeTexts* texts) {
  ConsoleProgressLine line(isatty(STDOUT_FILENO) != 0, WriteBytes);
  IKSProgress* progress = nullptr;
  KsToolsProgressCreate(&progress, &line, &ConsoleProgressLine::Callback);
  // The line says at once that the work has begun, also for an operation whose server call reports no steps (an
  // older server's recovery log); the server's reports follow it.
  line.Report(0, 0, 0);
  const HRESULT result = program.operationWithTexts
                             ? program.operationWithTexts(arguments, progress, error, count, texts)
                             : program.operation(arguments, progress, error, count);
  KsToolsProgressRelease(progress);
  return result;
}

// The description of the error object an operation that reports on its success left with it; null otherwise.
BStr SuccessReport(const ConsoleProgram& program, HRESULT result, IErrorInfo* error) {
  BStr report;
  if (program.successShowsReport && SUCCEEDED(result) && error) error->GetDescription(&report);
  return report;
}

void PrintOutcome(const ConsoleProgram& program, const ConsoleArguments& arguments, HRESULT result,
                  IErrorInfo* error, LONG count, const ConsoleProgram::OutcomeTexts& texts) {
  const auto slot = [&](size_t i) {
    return texts[i].empty() ? arguments.Positional(program.messageSlots[i]) : texts[i].c_str();
  };
  const BStr report = SuccessReport(program, result, error);
  const DWORD failure = program.errorCodeOf ? program.errorCodeOf(result) : program.errorCode;
  const DWORD success = program.successCodeOf ? program.successCodeOf(result) : program.successCode;
  // A success told by its report alone shows it once, as the text itself.
  const bool reportAlone = SUCCEEDED(result) && success == 0;
  LPWSTR text = KsToolsFormatMessage(FAILED(result) ? failure : success, result, error, nullptr,
                                     arguments.Computer(), slot(0), slot(1), slot(2), slot(3), nullptr, count,
                                     reportAlone ? nullptr : report.Get());
  WriteBytes("\n\n");
  WriteConsoleText(text);
  if (text) LocalFree(text);
  WriteBytes(ResultLine(result));
}

}  // namespace

HRESULT ConsoleOperationNotAvailable(const char16_t* what, IErrorInfo** error) {
  const std::u16string text = std::u16string(what) + u" is not available on this vault server yet.";
  return ConsoleFail(E_NOTIMPL, text.c_str(), error);
}

HRESULT ConsoleFail(HRESULT hr, const char16_t* text, IErrorInfo** error) {
  CvSetErrorInfo(hr, u"Console", text);
  if (error) {
    if (*error) (*error)->Release();
    *error = nullptr;
    GetErrorInfo(0, error);
  }
  return hr;
}

void WriteConsoleText(const char16_t* text) {
  if (text) WriteBytes(WideToUtf8(text));
}

const char16_t* ConsoleFirstWordFrom(const ConsoleArguments& arguments, size_t first) {
  for (size_t slot = first; slot <= ConsoleArguments::kPositionals; ++slot) {
    const char16_t* word = arguments.Positional(slot);
    if (word && *word) return word;
  }
  return nullptr;
}

int ConsoleExitStatus(HRESULT result) {
  if (result == S_OK) return 0;
  return SUCCEEDED(result) ? 1 : 2;
}

int RunConsoleProgram(const ConsoleProgram& program, int argc, char** argv) {
  WriteString(kConsoleBannerText);
  std::vector<std::u16string> words;
  for (int i = 0; i < argc; ++i) words.push_back(Utf8ToWide(argv[i]));
  if (ConsoleArguments::AsksForHelp(words)) {
    PrintUsage();  // asked for: no error
    return 0;
  }
  const std::optional<ConsoleArguments> arguments = ConsoleArguments::Parse(words, program.rules);
  if (!arguments || (program.argumentsFit && !program.argumentsFit(*arguments))) {
    PrintUsage();
    return kConsoleUsageStatus;
  }
  if (const char16_t* unknown = program.unknownWord ? program.unknownWord(*arguments) : nullptr) {
    WriteBytes("Unknown argument '" + WideToUtf8(unknown) + "'.\n");
    PrintUsage();
    return kConsoleUsageStatus;
  }
  bool joined = false;
  InitializeCom(&joined);
  WriteConsoleText(arguments->Positional(1));
  WriteBytes("\n\n");
  IErrorInfo* error = nullptr;
  LONG count = 0;
  ConsoleProgram::OutcomeTexts texts;
  const HRESULT result = RunOperation(program, *arguments, &error, &count, &texts);
  if (result == E_INVALIDARG && !error) {
    WriteBytes("\n\n");
    PrintUsage();
    WriteBytes(ResultLine(result));
  } else {
    PrintOutcome(program, *arguments, result, error, count, texts);
  }
  if (error) error->Release();
  if (joined) CoUninitialize();
  return ConsoleExitStatus(result);
}
