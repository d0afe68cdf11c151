// The skeleton every console maintenance program shares: the banner, the command line, the operation run with a
// progress line, and its outcome as a text. Output is UTF-8 on standard output. Exit status: 0 for S_OK, 1 for
// another success code, 2 for a failure, 255 for a usage error (the HRESULT itself is always printed); 0 after the
// usage that was asked for. A usage error runs nothing.
#pragma once

#include <ConsoleTools/ConsoleArguments.h>

#include <Base/Types.h>

#include <array>
#include <functional>
#include <string>

struct IErrorInfo;
struct IKSProgress;

struct ConsoleProgram {
  ConsoleArgumentRules rules;
  // Tools message codes (KsToolsMessages.h) of the outcome's text.
  DWORD successCode = 0;
  DWORD errorCode = 0;
  // Optional: the success's text by its result, for a program whose successes differ in what happened (0: the
  // report alone, see successShowsReport); successCode when not set.
  std::function<DWORD(HRESULT)> successCodeOf;
  // Optional: the failure's text by its result, for a program whose failures differ in what happened (0: the
  // failure's own description alone); errorCode when not set.
  std::function<DWORD(HRESULT)> errorCodeOf;
  // Runs the operation: the arguments, the progress object to hand to the server, the error object out pointer,
  // and *count, the number the outcome's text shows as %8 (0 unless the operation sets it).
  std::function<HRESULT(const ConsoleArguments&, IKSProgress*, IErrorInfo**, LONG*)> operation;
  // The positional argument (1 to 6; 0 for none) that the outcome's text shows as each of %3 to %6.
  std::array<size_t, 4> messageSlots = {1, 2, 3, 4};
  // In place of operation, for a program whose outcome names what the operation chose (a file it numbered): the
  // operation may set any of the texts shown as %3 to %6, and an empty one keeps its slot's.
  using OutcomeTexts = std::array<std::u16string, 4>;
  std::function<HRESULT(const ConsoleArguments&, IKSProgress*, IErrorInfo**, LONG*, OutcomeTexts*)>
      operationWithTexts;
  // For an operation that reports on its success through the error object (what a repair mended): its description
  // is a further line of the outcome's text.
  bool successShowsReport = false;
  // Optional: whether the arguments are ones the operation can run with; false makes a usage error (the usage
  // printed, nothing run), as a wrong number of arguments does.
  std::function<bool(const ConsoleArguments&)> argumentsFit;
  // Optional: the first word the program does not take (a mistyped option, a word too many), null when there is
  // none; such a word is named, then the usage printed, and nothing runs.
  std::function<const char16_t*(const ConsoleArguments&)> unknownWord;
};

// The first positional from first on that is given (null when none): for programs that take no more words.
const char16_t* ConsoleFirstWordFrom(const ConsoleArguments& arguments, size_t first);

// The program's string 100 (banner) and 101 (usage), from its own string table.
constexpr UINT kConsoleBannerText = 100;
constexpr UINT kConsoleUsageText = 101;

// Runs program with the process's arguments (UTF-8); the exit status.
int RunConsoleProgram(const ConsoleProgram& program, int argc, char** argv);

// The exit status of an operation's result.
int ConsoleExitStatus(HRESULT result);
constexpr int kConsoleUsageStatus = 255;

// For an operation this vault server does not offer yet: E_NOTIMPL, with an error object (into *error) whose
// description says that what (for example u"Repairing a vault") is not available, so the outcome's text says so.
HRESULT ConsoleOperationNotAvailable(const char16_t* what, IErrorInfo** error);
// Fails with hr and a new error object whose description is text (into *error, replacing what it held, when error
// is given), so that the outcome's text shows it. Returns hr.
HRESULT ConsoleFail(HRESULT hr, const char16_t* text, IErrorInfo** error);

// Writes text (null: nothing) to standard output as UTF-8.
void WriteConsoleText(const char16_t* text);
