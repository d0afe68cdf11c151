// The skeleton every console maintenance program shares: the banner, the command line, the operation run with a
// progress line, and its outcome as a text. Output is UTF-8 on standard output. Exit status: 0 for S_OK, 1 for
// another success code, 2 for a failure, 255 for a usage error (the HRESULT itself is always printed).
#pragma once

#include <ConsoleTools/ConsoleArguments.h>

#include <Base/Types.h>

#include <functional>
#include <string>

struct IErrorInfo;
struct IKSProgress;

struct ConsoleProgram {
  ConsoleArgumentRules rules;
  // Tools message codes (KsToolsMessages.h) of the outcome's text.
  DWORD successCode = 0;
  DWORD errorCode = 0;
  // Runs the operation: the arguments, the progress object to hand to the server, the error object out pointer,
  // and *count, the number the outcome's text shows as %8 (0 unless the operation sets it).
  std::function<HRESULT(const ConsoleArguments&, IKSProgress*, IErrorInfo**, LONG*)> operation;
};

// The program's string 100 (banner) and 101 (usage), from its own string table.
constexpr UINT kConsoleBannerText = 100;
constexpr UINT kConsoleUsageText = 101;

// Runs program with the process's arguments (UTF-8); the exit status.
int RunConsoleProgram(const ConsoleProgram& program, int argc, char** argv);

// The exit status of an operation's result.
int ConsoleExitStatus(HRESULT result);
constexpr int kConsoleUsageStatus = 255;

// Writes text (null: nothing) to standard output as UTF-8.
void WriteConsoleText(const char16_t* text);
