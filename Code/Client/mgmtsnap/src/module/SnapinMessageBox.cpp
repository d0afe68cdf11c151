#include "SnapinMessageBox.h"

#include "ConsoleMainWindow.h"
#include "SnapinStrings.h"

#include <KsTools/KsToolsConnection.h>

#include <Ccl/CcRichMsgBox.h>

#include <QWidget>

namespace {

SnapinMessageBox::Answer& TestAnswer() {
  static SnapinMessageBox::Answer answer;
  return answer;
}

}  // namespace

void SnapinMessageBox::SetAnswer(Answer answer) { TestAnswer() = std::move(answer); }

int SnapinMessageBox::Show(QWidget* parent, const CString& text, UINT style, const CString& caption,
                           const CString& helpTopic) {
  if (TestAnswer()) return TestAnswer()(text, style);
  const CString shownCaption = caption.IsEmpty() ? SnapinTitle() : caption;
  const DWORD flags = style | (helpTopic.IsEmpty() ? 0 : CcRichMsgBox::kHelpButton);
  return CcRichMessageBoxEx(0, parent, shownCaption.GetString(), text.GetString(), nullptr, flags, {},
                            helpTopic.IsEmpty() ? nullptr : helpTopic.GetString());
}

int SnapinMessageBox::ShowInConsole(IConsole* console, UINT id, UINT style, const CString& helpTopic,
                                    const char16_t* computer, const char16_t* text2, const char16_t* text3) {
  BSTR display = KsGetComputerDisplayName(computer);
  const CString text = FormatSnapinString(id, {display, text2, text3});
  SysFreeString(display);
  if (text.IsEmpty()) return kIdCancel;
  QWidget* parent = ConsoleMainWindow(console);
  if (parent) {
    if (parent->isMinimized()) parent->showNormal();
    parent->show();
    parent->activateWindow();
  }
  return Show(parent, text, style, CString(), helpTopic);
}
