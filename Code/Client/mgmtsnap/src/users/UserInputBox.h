// The one way the user-management dialogs ask an administrator for a short text (a new name, an account, an
// address): the control library's input box, which tests answer through SetAnswer instead.
#pragma once

#include <Base/CString.h>

#include <functional>

class QWidget;

class UserInputBox {
 public:
  // Shows the box with text as its starting entry; true on OK, and text is then the entry.
  static bool Ask(QWidget* owner, const CString& caption, const CString& prompt, CString& text);

  // Tests: answer(prompt, text) replaces the box; it returns whether OK was pressed and may change text. An
  // empty function shows boxes again.
  using Answer = std::function<bool(const CString& prompt, CString& text)>;
  static void SetAnswer(Answer answer);
};
