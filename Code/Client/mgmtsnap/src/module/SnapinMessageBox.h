// The snap-in's message boxes: a text (the rich markup of the control library's message box is understood), a
// caption (the snap-in title when none is given) and a Win32-style button and icon word. Every box goes through
// one place, so tests (which have no one to press a button) can answer it.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>

#include <functional>

class QWidget;

constexpr UINT kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNo = 0x4, kMbDefButton2 = 0x100;
constexpr UINT kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40;
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

class SnapinMessageBox {
 public:
  // Shows the box modal to parent and gives the button pressed (kIdOk ...).
  static int Show(QWidget* parent, const CString& text, UINT style, const CString& caption = CString());

  // Tests: answer every box with answer(text, style) instead of showing it; an empty function shows boxes again.
  using Answer = std::function<int(const CString& text, UINT style)>;
  static void SetAnswer(Answer answer);
};
