// A command line stored for a program to start (a service's ImagePath, a class's LocalServer32 value) split into
// its program and arguments, to be run without a shell.
//
// The command lines that registrations write quote their parts for a POSIX shell (a path in single or double
// quotes, plain words beside it), and stored roots hold such values, so the split follows the shell's quoting
// exactly: words end at unquoted blanks (space, tab); single quotes keep everything literal; double quotes keep
// everything but a backslash before $ ` " \ or a line break; an unquoted backslash keeps the next character
// literal (before a line break it joins the lines); adjacent quoted and plain pieces form one word, and '' is an
// empty word. Whatever a shell would act on beyond quoting is refused instead of being passed on literally, since
// the program would then get other words than the shell gave it: command separators and operators
// (; & | ( ) and line breaks outside quotes), redirections (< >), expansions ($ and ` outside single quotes,
// * ? [ outside quotes, ~ opening a word) and comments (# opening a word).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>
#include <vector>

CV_BEGIN_EXPORTS

class CvCommandLine {
 public:
  // ERROR_SUCCESS with *words holding the program and its arguments (UTF-8, the program first), or
  // ERROR_BAD_EXE_FORMAT with *words empty and *refusal saying in words what was found and where. A command line
  // without a word (empty or blanks only) is refused too.
  static DWORD Split(const std::u16string& commandLine, std::vector<std::string>* words, std::string* refusal);

  // The file the shell's exec ran for program (the first word of a split): a name with a slash as it is, else the
  // first executable file of that name along this process's PATH (without one, the shell's own default). Empty
  // when there is none; the caller's child then ends with 127 as the shell did. Called before fork: it reads the
  // environment and allocates.
  static std::string ProgramFile(const std::string& program);
};

CV_END_EXPORTS
