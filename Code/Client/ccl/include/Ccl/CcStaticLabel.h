// The library's static label: its own font, colours, solid or gradient background, transparency over themed
// dialogs, blinking text or background, embossed or rotated text, an image from an image list, and hyperlinks
// (blue, underlined, hand cursor, a tool tip with the target) that open their target or notify the owner.
//
// The setters return the label so that they chain; those that change the look redraw it. A label subclassed
// into a dialog (CcDialog::subclassItem) takes the template's static style and the dialog's font on its first
// showing. User-interface thread only.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QTimer>

#include <optional>

class CcImageList;

class CV_EXPORT CcStaticLabel : public QLabel {
  Q_OBJECT

 public:
  // Static styles the painting reads.
  static constexpr DWORD SS_CENTER = 0x1;
  static constexpr DWORD SS_RIGHT = 0x2;
  static constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
  static constexpr DWORD SS_NOPREFIX = 0x80;
  static constexpr DWORD SS_NOTIFY = 0x100;
  static constexpr DWORD SS_CENTERIMAGE = 0x200;
  static constexpr DWORD SS_ENDELLIPSIS = 0x4000;  // one line, cut at its end with an ellipsis when too wide
  // The notification code a link that notifies sends its owner.
  static constexpr int kLinkNotification = 0x844D;
  static constexpr int kBlinkInterval = 500;

  explicit CcStaticLabel(QWidget* parent = nullptr, DWORD style = 0);
  ~CcStaticLabel() override;

  virtual CcStaticLabel& SetBackgroundColor(COLORREF color, COLORREF start = 0, bool gradient = false);
  virtual CcStaticLabel& SetTextColor(COLORREF color);
  virtual CcStaticLabel& SetText(const QString& text);
  virtual CcStaticLabel& SetBold(bool on, bool redraw = true);
  virtual CcStaticLabel& SetFaceName(const QString& face);
  virtual CcStaticLabel& SetUnderline(bool on, bool redraw = true);
  virtual CcStaticLabel& SetItalic(bool on, bool redraw = true);
  virtual CcStaticLabel& SetPointSize(int points, bool redraw = true);
  virtual CcStaticLabel& SetSunken(bool on);
  virtual CcStaticLabel& SetBorder(bool on);
  virtual CcStaticLabel& SetTransparent(bool on);
  virtual CcStaticLabel& SetBlinkText(bool on);
  virtual CcStaticLabel& SetBlinkBackground(bool on);
  // A null target makes the label no link; an empty one links to the label's text.
  virtual CcStaticLabel& SetLink(const QString* target, bool notifyParent = false);
  virtual CcStaticLabel& SetLinkCursor(std::optional<QCursor> cursor);
  virtual CcStaticLabel& SetHandCursor();
  virtual CcStaticLabel& SetEmbossed(bool on, bool raised = true);
  virtual CcStaticLabel& SetAngle(int degrees, bool rotated = true);
  virtual CcStaticLabel& SetEmbossColor(COLORREF color);
  // The image list is the caller's and must outlive its use here.
  virtual CcStaticLabel& SetImageList(const CcImageList* images);
  virtual CcStaticLabel& SetImage(int index);
  virtual CcStaticLabel& SetImageGap(int pixels);

  // The template's static style (SS_...), as subclassing takes it.
  void SetStaticStyle(DWORD style);
  DWORD StaticStyle() const { return style_; }
  // The visual-style flags this label draws by (the process's, CcGetVisualStyleFlags, unless set here).
  void SetVisualStyleFlags(DWORD flags) { styleFlags_ = flags; }
  DWORD VisualStyleFlags() const;

  bool IsLink() const { return link_; }
  const QString& LinkTarget() const { return target_; }
  bool IsTransparent() const { return transparent_; }
  int BlinkMode() const { return blinkMode_; }
  bool BlinkPhase() const { return blinkPhase_; }
  bool BlinkTimerRunning() const { return blink_.isActive(); }
  const QFont& LabelFont() const { return font_; }
  // The text as the label draws it: with SS_ENDELLIPSIS, a text wider than the label (beside its image) is cut
  // so that it ends in an ellipsis within that width; otherwise the whole text.
  QString ShownText() const;
  COLORREF TextColor() const { return textColor_; }
  std::optional<QCursor> LinkCursor() const { return cursor_; }
  // One blink step (what the blink timer runs).
  void Blink();

 signals:
  // A link that notifies was clicked: code is kLinkNotification.
  void notified(int code);

 protected:
  // Opens a link's target with the desktop (a web address, a file or a folder).
  virtual void OpenTarget(const QString& target);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void redraw();
  void rebuildFont();
  void paintBackground(class QPainter& painter) const;
  void becomeLink();

  QFont font_;
  COLORREF textColor_;
  COLORREF embossColor_;
  COLORREF defaultBackground_;
  std::optional<COLORREF> background_;
  QString target_;
  bool blinkPhase_ = false;
  bool link_ = false;
  bool transparent_ = false;
  bool embossed_ = false;
  bool notify_ = false;
  bool rotated_ = false;
  bool subclassed_ = false;
  int blinkMode_ = 0;
  std::optional<QCursor> cursor_;
  bool embossRaised_ = true;
  bool gradient_ = false;
  COLORREF gradientStart_ = 0;
  COLORREF backgroundColor_ = 0;
  int angle_ = 0;
  const CcImageList* images_ = nullptr;
  int imageIndex_ = -1;
  int imageGap_ = 0;
  DWORD style_;
  std::optional<DWORD> styleFlags_;  // none: the process's flags, read on every drawing
  QTimer blink_;
};
