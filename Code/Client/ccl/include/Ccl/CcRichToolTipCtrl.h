// A tool tip whose text may be formatted: markup ("$RTF+..."), RTF, or any other text read as markup (its "$"
// keys apply). The tip measures its text as the rich message box does (the narrowest width that keeps the height
// it has at half the screen's width) and shows at the mouse pointer, kept inside the work area of the monitor
// under it.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class CcRichEditCtrl;
class QWidget;

class CV_EXPORT CcRichToolTipCtrl : public QObject {
  Q_OBJECT

 public:
  explicit CcRichToolTipCtrl(QObject* parent = nullptr);
  ~CcRichToolTipCtrl() override;

  // The tip of a control; an empty text removes it.
  void AddTool(QWidget* tool, const QString& text);
  QString GetText(QWidget* tool) const;
  // Shows the tip of tool at the pointer position; false when it has none (the tip then hides).
  bool Show(QWidget* tool, QPoint pointer);
  void Hide();
  // The tip's window while it shows (null otherwise), and its text control.
  QWidget* TipWindow() const;
  CcRichEditCtrl* TextControl() const { return text_; }

  // The RTF a tip text is shown as.
  static QString RtfOf(const QString& text);
  // Where a tip of size goes for the pointer: 16 pixels below it, moved inside work.
  static QRect Place(QSize size, QPoint pointer, const QRect& work);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHash<QWidget*, QString> tools_;
  QPointer<QWidget> window_;
  CcRichEditCtrl* text_ = nullptr;
};
