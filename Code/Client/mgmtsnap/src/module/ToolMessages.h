// Messages of the tools library's results: the text of a tools message code for an operation's result, shown in
// the snap-in's message box with the icon of the code's severity.
#pragma once

#include "ToolCommand.h"

#include <Base/CString.h>
#include <Base/Types.h>

struct IErrorInfo;
class QWidget;

class ToolMessages {
 public:
  // The text of code for result (the error object's description, else the system's text) with the command's
  // arguments as inserts: %2 computer, %3 vault, %4-%7 details, %8 count. Empty when the code has no text.
  static CString Format(DWORD code, HRESULT result, IErrorInfo* error, const ToolCommand& command, LONG count);
  // Shows it over parent, with a Help button for helpTopic (a help reference) when one is given; the button
  // pressed. Without a parent nothing is shown and the answer is kIdCancel.
  static int Show(QWidget* parent, DWORD code, HRESULT result, IErrorInfo* error, const ToolCommand& command,
                  LONG count, const CString& helpTopic = CString());
};
