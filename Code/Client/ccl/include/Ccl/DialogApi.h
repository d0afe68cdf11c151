// The platform's dialog calls on the dialogs of CcDialog: a dialog or control handle stands for its widget, and
// a handle that is no live dialog or control fails as an invalid window does. Texts are UTF-16.
#pragma once

#include <Ccl/DialogMessages.h>

#include <Base/Export.h>
#include <Base/Types.h>

CV_EXPORT HWND GetDlgItem(HWND dialog, int id);
CV_EXPORT int GetDlgCtrlID(HWND control);
CV_EXPORT BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// Copies at most count - 1 characters and a terminator; returns the characters copied.
CV_EXPORT UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count);
CV_EXPORT BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The item's text as a number (blanks around it allowed); 0 with *translated FALSE when it is none or too large.
CV_EXPORT UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
CV_EXPORT BOOL CheckDlgButton(HWND dialog, int id, UINT check);
CV_EXPORT UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks check and clears every other button with an id from first to last.
CV_EXPORT BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// Returns whether the window was disabled before.
CV_EXPORT BOOL EnableWindow(HWND window, BOOL enable);
CV_EXPORT BOOL IsWindowEnabled(HWND window);
// Returns whether the window was visible (its own visibility flag) before.
CV_EXPORT BOOL ShowWindow(HWND window, int command);
CV_EXPORT BOOL IsWindowVisible(HWND window);
CV_EXPORT BOOL SetWindowTextW(HWND window, LPCWSTR text);
CV_EXPORT int GetWindowTextW(HWND window, LPWSTR buffer, int count);
CV_EXPORT int GetWindowTextLengthW(HWND window);
CV_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
// The controls' messages (BM_, LB_, CB_, WM_SETTEXT/GETTEXT) sent to a control of a dialog. The platform's
// SendMessageW serves the message windows of the synchronisation layer, so the controls have their own entry.
CV_EXPORT LRESULT SendControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
CV_EXPORT LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
