// The library's combo box. Beside the platform's combo box (whose messages, Ccl/DialogApi.h, reach it as any
// combo of a dialog) it offers, each switched on by an option: a flat look with a frame that follows the
// pointer and the focus; type-ahead, which completes the typed text from the list; autocompletion of the edit
// from a CcAutoComplete's strings (suggest, append); and a bound CcComboEdit that steps through the list with
// the arrow keys and keeps the text in step when the list opens and closes.
//
// The autocompletion is set up when the combo box is first shown (its window's creation), from the options in
// force then. User-interface thread only.
#pragma once

#include <Ccl/CcAutoComplete.h>
#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/ComPtr.h>

#include <QComboBox>
#include <QTimer>

class CcComboEdit;
class QPainter;

class CV_EXPORT CcComboBox : public QComboBox {
  Q_OBJECT

 public:
  static constexpr DWORD kFlat = 0x1;
  static constexpr DWORD kTypeAhead = 0x2;
  static constexpr DWORD kSuggest = 0x4;
  static constexpr DWORD kAppend = 0x8;
  static constexpr DWORD kSearch = 0x10;
  static constexpr DWORD kUpDownDropsList = 0x20;
  static constexpr DWORD kAutoCompleteMask = 0x3C;
  static constexpr DWORD kBoundEdit = 0x100;
  // Frame kinds of DrawFrame.
  static constexpr int kFrameNormal = 1;
  static constexpr int kFrameHot = 2;
  static constexpr int kFramePressed = 3;
  static constexpr int kHoverTimer = 9;

  explicit CcComboBox(QWidget* parent = nullptr, DWORD options = 0);
  ~CcComboBox() override;

  DWORD Options() const { return options_; }
  void SetOptions(DWORD options) { options_ = options; }
  // The completion options of the shell's object for the combo box's options.
  static DWORD AutoCompleteOptions(DWORD options);

  // Makes the edit part a CcComboEdit bound to this combo box and sets kBoundEdit; the combo box becomes
  // editable. The edit, owned by the combo box.
  CcComboEdit* BindEdit();
  // The edit window: the bound CcComboEdit, else the platform's edit; null for a drop-down list.
  QLineEdit* EditWindow() const;
  // The enumerator of the autocompletion; null without the autocompletion options.
  CcAutoComplete* AutoComplete() const { return autoComplete_.Get(); }
  // The first entry from the start beginning with text, case ignored (CB_FINDSTRING); -1 when none.
  int FindString(const QString& text) const;
  // The entry equal to text, case ignored (CB_FINDSTRINGEXACT from the start); -1 when none.
  int FindStringExact(const QString& text) const;
  // Selects the entry as CB_SETCURSEL does (no notification); false for an index out of range.
  bool SetCurSel(int index);

  // The frame last drawn by the flat look (0: none yet).
  int FrameKind() const { return frameKind_; }
  bool HoverTimerRunning() const { return hover_.isActive(); }

  // Paints the flat frame of that kind in the two outer colours with painter; with a null painter the frame is
  // drawn by the next painting.
  virtual void DrawFrame(int kind, COLORREF topLeft, COLORREF bottomRight, QPainter* painter);

  void showPopup() override;
  void hidePopup() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setUpAutoComplete();
  void hookEdit();
  bool typeAhead(int key, Qt::KeyboardModifiers modifiers);
  void timerStep();
  void readColors();
  void frame(int kind);
  bool pointerInside() const;

  CcComboEdit* edit_ = nullptr;
  ComPtr<CcAutoComplete> autoComplete_;
  DWORD options_;
  COLORREF highlight_ = 0;
  COLORREF shadow_ = 0;
  COLORREF face_ = 0;
  bool buttonDown_ = false;
  bool hotDrawn_ = false;
  bool hasFocus_ = false;
  bool created_ = false;
  int frameKind_ = 0;
  QTimer hover_;
  QObject* hookedEdit_ = nullptr;
};
