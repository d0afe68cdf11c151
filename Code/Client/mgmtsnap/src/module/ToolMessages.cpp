#include "ToolMessages.h"

#include "SnapinMessageBox.h"

#include <KsTools/KsToolsMessages.h>

#include <Base/LocalMemory.h>

CString ToolMessages::Format(DWORD code, HRESULT result, IErrorInfo* error, const ToolCommand& command, LONG count) {
  LPWSTR text = KsToolsFormatMessage(code, result, error, nullptr, ToolCommand::Arg(command.computer),
                                     ToolCommand::Arg(command.vault), ToolCommand::Arg(command.detail1),
                                     ToolCommand::Arg(command.detail2), ToolCommand::Arg(command.detail3),
                                     ToolCommand::Arg(command.detail4), count, nullptr);
  CString formatted = text ? CString(text) : CString();
  LocalFree(text);
  return formatted;
}

int ToolMessages::Show(QWidget* parent, DWORD code, HRESULT result, IErrorInfo* error, const ToolCommand& command,
                       LONG count, const CString& helpTopic) {
  // A caller with no window has no console either (the console's main window is the parent of every box): there
  // is no one to show it to, so nothing is shown and the message counts as cancelled.
  if (!parent) return kIdCancel;
  DWORD style = 0;
  LPWSTR text = KsToolsFormatMessage(code, result, error, &style, ToolCommand::Arg(command.computer),
                                     ToolCommand::Arg(command.vault), ToolCommand::Arg(command.detail1),
                                     ToolCommand::Arg(command.detail2), ToolCommand::Arg(command.detail3),
                                     ToolCommand::Arg(command.detail4), count, nullptr);
  const CString shown = text ? CString(text) : CString();
  LocalFree(text);
  return SnapinMessageBox::Show(parent, shown, style, CString(), helpTopic);
}
