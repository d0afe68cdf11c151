// A page scroller: holds one child (a toolbar) and, when the child is longer than the pager, shows an arrow
// button at each end that scrolls the child through, so that a long toolbar scrolls instead of being cut.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QPointer>
#include <QWidget>

class QToolButton;

class CV_EXPORT CcPagerCtrl : public QWidget {
  Q_OBJECT

 public:
  static constexpr DWORD PGS_VERT = 0x0;
  static constexpr DWORD PGS_HORZ = 0x1;

  CcPagerCtrl();
  ~CcPagerCtrl() override;

  // Makes the pager a child of parent with the window rectangle rect; false without a parent.
  bool Create(DWORD style, const QRect& rect, QWidget* parent, UINT id);
  // The child scrolled by the pager; it is put into the pager's visible area.
  void SetChild(QWidget* child);
  QWidget* Child() const { return child_; }
  // Where the child's own widgets go so that the pager clips them.
  QWidget* Viewport() const { return viewport_; }
  bool IsHorizontal() const { return style_ & PGS_HORZ; }
  int Position() const { return position_; }
  void SetPosition(int position);
  // Whether the arrows show (the child is longer than the pager).
  bool IsScrolling() const;
  // The pixels one arrow click scrolls.
  int Step() const;
  QToolButton* BackArrow() const { return back_; }
  QToolButton* ForwardArrow() const { return forward_; }
  // While the pager goes, its child goes with it and must not delete it again.
  bool IsGoing() const { return going_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrange();
  int childLength() const;

  DWORD style_ = PGS_HORZ;
  QPointer<QWidget> child_;
  QWidget* viewport_;
  QToolButton* back_;
  QToolButton* forward_;
  int position_ = 0;
  bool going_ = false;
};
