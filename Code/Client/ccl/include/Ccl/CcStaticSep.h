// A separator: an etched or solid line through the middle of the control (vertical when the control is narrower
// than high), with an optional caption that interrupts a horizontal line and an optional progress fill along it.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QRect>
#include <QString>
#include <QWidget>

class CV_EXPORT CcStaticSep : public QWidget {
  Q_OBJECT

 public:
  static constexpr DWORD kSolid = 0x1;        // solid line in the text colour, 1 + ((options / 2) & 3) thick
  static constexpr DWORD kDeepInset = 0x2;    // the progress fill is inset by 2 instead of 1
  static constexpr DWORD kProgress = 0x4;     // fill the line for the position
  // Caption alignment, as the static styles give it.
  static constexpr DWORD SS_CENTER = 0x1;
  static constexpr DWORD SS_RIGHT = 0x2;
  static constexpr DWORD SS_NOPREFIX = 0x80;

  explicit CcStaticSep(QWidget* parent = nullptr, DWORD style = 0);

  void SetOptions(DWORD options);
  DWORD Options() const { return options_; }
  void SetColors(COLORREF shadow, COLORREF highlight, COLORREF text, COLORREF fill);
  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  int GetPos() const { return position_; }
  void SetWindowText(const QString& text);
  QString WindowText() const { return text_; }

  // The line's rectangle in the client area, and the part of it the progress fill covers (empty without the
  // fill option or with an empty range).
  QRect LineRect() const;
  QRect FillRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawCaption(class QPainter& painter) const;

  DWORD style_;
  DWORD options_ = 0;
  COLORREF shadow_;
  COLORREF highlight_;
  COLORREF textColor_;
  COLORREF fillColor_;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  QString text_;
};
