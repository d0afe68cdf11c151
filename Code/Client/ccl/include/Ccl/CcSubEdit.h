// The edit of an in-place sub-item edit of CcListCtrl: pinned to the left edge and width its list assigns, so
// that whatever moves or resizes it keeps it over the edited column. Enter ends the edit with the text, Escape
// without; losing the focus ends it with the text.
#pragma once

#include <Base/Export.h>

#include <QLineEdit>

class CV_EXPORT CcSubEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CcSubEdit(QWidget* parent = nullptr);

  void Pin(int left, int width);
  int PinnedLeft() const { return left_; }
  int PinnedWidth() const { return width_; }

 signals:
  // Sent once per edit: accepted false when it was cancelled.
  void finished(bool accepted);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void keepPinned();
  void finish(bool accepted);

  int left_ = 0;
  int width_ = -1;
  bool done_ = true;
};
