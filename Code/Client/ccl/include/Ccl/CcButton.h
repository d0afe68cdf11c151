// The library's owner-drawn push button: an optional icon left of or above the text, hover tracking (hot
// state), flat or three-dimensional frames, the desktop's style when visual styles are in use, and a tool tip.
// The options are given to the constructor; the dialog and layout code use 0x181 (text, states, flat).
//
// A button subclassed into a dialog (CcDialog::subclassItem) takes its template's button type when it is first
// shown: a default push button becomes the dialog's default. User-interface thread only.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QCursor>
#include <QIcon>
#include <QPushButton>
#include <QRect>
#include <QTimer>

#include <optional>

class QPainter;

class CV_EXPORT CcButton : public QPushButton {
  Q_OBJECT

 public:
  static constexpr DWORD kText = 0x1;
  static constexpr DWORD kLeftText = 0x2;
  static constexpr DWORD kTextFocus = 0x4;  // left text, and the focus rectangle around the text
  static constexpr DWORD kFlatFocus = 0x8;
  static constexpr DWORD kNoPrefix = 0x10;
  static constexpr DWORD kEndEllipsis = 0x20;
  static constexpr DWORD kPathEllipsis = 0x40;
  static constexpr DWORD kStates = 0x80;
  static constexpr DWORD kFlat = 0x100;
  static constexpr DWORD kTransparent = 0x200;
  static constexpr DWORD kNoTheme = 0x400;
  static constexpr DWORD kIconAbove = 0x800;
  static constexpr DWORD kDialogCode = 0x1000;
  static constexpr DWORD kNoPressed = 0x2000;
  // Owner-draw item states.
  static constexpr UINT kSelected = 0x1;
  static constexpr UINT kDisabled = 0x4;
  static constexpr UINT kFocus = 0x10;
  // Dialog codes.
  static constexpr UINT DLGC_DEFPUSHBUTTON = 0x10;
  static constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x20;
  static constexpr UINT DLGC_BUTTON = 0x2000;

  explicit CcButton(DWORD options = 0, QWidget* parent = nullptr);
  ~CcButton() override;

  DWORD Options() const { return options_; }
  // Records the template's button style: its type, a default push button (type 1) as type 0 and default.
  void PreSubclassWindow(DWORD style);
  DWORD ButtonType() const { return type_; }
  bool IsDefault() const { return default_; }
  bool IsHot() const { return hot_; }
  bool HoverTimerRunning() const { return hover_.isActive(); }
  // BM_SETSTYLE: type 1 makes the button the default, type 0 not.
  void SetButtonStyle(DWORD style);
  // WM_GETDLGCODE: with kDialogCode the default or non-default push button's code.
  UINT GetDlgCode() const;

  // Both icons become icon; the caller keeps it. The icon is 16 x 16.
  void SetIcon(const QIcon& icon);
  void SetToolTipText(const QString& text);
  // A cursor shown over the button (with kTextFocus only over the focus rectangle); none: the usual one.
  void SetButtonCursor(std::optional<QCursor> cursor);

  void SetFaceColor(COLORREF color) { face_ = color; update(); }
  void SetTextColor(COLORREF color) { text_ = color; update(); }
  void SetHotFaceColor(COLORREF color) { hotFace_ = color; update(); }
  void SetHotTextColor(COLORREF color) { hotText_ = color; update(); }
  // The colour that turns the frame's shadow dark (COLOR_3DDKSHADOW) when it equals COLOR_BTNSHADOW; none at first.
  void SetFrameColor(COLORREF color) { frame_ = color; update(); }
  void ResetFaceColor();
  void ResetTextColor();
  void ResetHotFaceColor();
  void ResetHotTextColor();

  // The visual-style flags this button draws by (the process's, CcGetVisualStyleFlags, unless set here; 0 draws
  // the classic look).
  void SetVisualStyleFlags(DWORD flags);
  DWORD VisualStyleFlags() const;
  // The focus rectangle, set on the first drawing and kept.
  QRect FocusRect() const { return focusRect_; }

  // Draws the button with the owner-draw item state into painter.
  virtual void DrawItem(QPainter& painter, UINT itemState);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool themed() const;
  void hoverStep();
  void drawFrame(QPainter& painter, const QRect& rect, bool pressed) const;
  QRect drawText(QPainter& painter, QRect rect, bool pressed, bool disabled, int themeState) const;

  DWORD type_ = 15;
  DWORD options_;
  std::optional<QCursor> cursor_;
  QIcon hotIcon_;
  QIcon icon_;
  int iconHeight_ = 0;
  int iconWidth_ = 0;
  COLORREF face_;
  COLORREF text_;
  COLORREF hotFace_;
  COLORREF hotText_;
  std::optional<COLORREF> frame_;
  std::optional<DWORD> styleFlags_;  // none: the process's flags, read on every drawing
  QRect focusRect_;
  QTimer hover_;
  bool hot_ = false;
  bool default_ = false;
  bool subclassed_ = false;
};
