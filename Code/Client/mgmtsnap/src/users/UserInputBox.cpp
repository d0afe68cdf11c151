#include "UserInputBox.h"

#include <Ccl/CcRichMsgBox.h>

namespace {

UserInputBox::Answer& TestAnswer() {
  static UserInputBox::Answer answer;
  return answer;
}

}  // namespace

void UserInputBox::SetAnswer(Answer answer) { TestAnswer() = std::move(answer); }

bool UserInputBox::Ask(QWidget* owner, const CString& caption, const CString& prompt, CString& text) {
  if (TestAnswer()) return TestAnswer()(prompt, text);
  return CcInputBox(text, owner, caption.GetString(), prompt.GetString()) == 1;
}
