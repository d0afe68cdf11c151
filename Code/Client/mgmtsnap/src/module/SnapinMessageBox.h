// The snap-in's message boxes: a text (the rich markup "$RTF+", "$B+" ... of the control library's message box is
// understood), a caption (the snap-in title when none is given), a Win32-style button and icon word and, when a
// help reference is given, a Help button that shows that topic. Every box goes through one place, so tests (which
// have no one to press a button) can answer it.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <functional>

class QWidget;
struct IConsole;

constexpr UINT kMbOk = 0x0, kMbOkCancel = 0x1, kMbAbortRetryIgnore = 0x2, kMbYesNo = 0x4, kMbRetryCancel = 0x5,
               kMbDefButton2 = 0x100;
constexpr UINT kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40;
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

class SnapinMessageBox {
 public:
  // Shows the box modal to parent and gives the button pressed (kIdOk ...).
  static int Show(QWidget* parent, const CString& text, UINT style, const CString& caption = CString(),
                  const CString& helpTopic = CString());
  // The message of string id over the console's main window: %1 the computer's display name (this computer's for
  // none), %2 and %3 the texts. kIdCancel when the string is missing.
  static int ShowInConsole(IConsole* console, UINT id, UINT style, const CString& helpTopic, const char16_t* computer,
                           const char16_t* text2 = nullptr, const char16_t* text3 = nullptr);

  // Tests: answer every box with answer(text, style) instead of showing it; an empty function shows boxes again.
  using Answer = std::function<int(const CString& text, UINT style)>;
  static void SetAnswer(Answer answer);
};
