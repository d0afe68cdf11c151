#include <Ccl/CcPagerCtrl.h>

#include <Ccl/VisualStyles.h>

#include <QEvent>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kArrow = 12;  // the thickness of an arrow button
}

CcPagerCtrl::CcPagerCtrl() : viewport_(new QWidget(this)), back_(new QToolButton(this)), forward_(new QToolButton(this)) {
  for (QToolButton* arrow : {back_, forward_}) {
    arrow->setAutoRaise(true);
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->hide();
  }
  connect(back_, &QToolButton::clicked, this, [this] { SetPosition(position_ - Step()); });
  connect(forward_, &QToolButton::clicked, this, [this] { SetPosition(position_ + Step()); });
}

CcPagerCtrl::~CcPagerCtrl() { going_ = true; }

bool CcPagerCtrl::Create(DWORD style, const QRect& rect, QWidget* parent, UINT id) {
  if (!parent) return false;  // a child window needs its parent
  style_ = style;
  setParent(parent);
  setGeometry(rect);
  setObjectName(QStringLiteral("item%1").arg(id));
  setProperty("cvClass", QStringLiteral("SysPager"));
  // Over themed backgrounds the parent's background shows through.
  setAutoFillBackground(!(CcGetVisualStyleFlags(3) & kCcStyleThemes));
  back_->setArrowType(IsHorizontal() ? Qt::LeftArrow : Qt::UpArrow);
  forward_->setArrowType(IsHorizontal() ? Qt::RightArrow : Qt::DownArrow);
  setVisible(style & 0x10000000);  // WS_VISIBLE
  return true;
}

void CcPagerCtrl::SetChild(QWidget* child) {
  if (child_) child_->removeEventFilter(this);
  child_ = child;
  if (child_) {
    child_->setParent(viewport_);
    child_->installEventFilter(this);
    child_->show();
  }
  position_ = 0;
  arrange();
}

int CcPagerCtrl::childLength() const {
  if (!child_) return 0;
  const QSize hint = child_->sizeHint();
  return IsHorizontal() ? hint.width() : hint.height();
}

bool CcPagerCtrl::IsScrolling() const { return childLength() > (IsHorizontal() ? width() : height()); }

int CcPagerCtrl::Step() const { return std::max(kArrow, (IsHorizontal() ? height() : width())); }

void CcPagerCtrl::SetPosition(int position) {
  const int length = IsHorizontal() ? width() : height();
  const int visible = length - (IsScrolling() ? 2 * kArrow : 0);
  position_ = std::clamp(position, 0, std::max(0, childLength() - visible));
  arrange();
}

void CcPagerCtrl::arrange() {
  const bool horizontal = IsHorizontal();
  const int length = horizontal ? width() : height();
  const int across = horizontal ? height() : width();
  const bool scrolling = IsScrolling();
  const int arrow = scrolling ? kArrow : 0;
  const int visible = length - 2 * arrow;
  position_ = std::clamp(position_, 0, std::max(0, childLength() - visible));
  back_->setVisible(scrolling);
  forward_->setVisible(scrolling);
  back_->setEnabled(position_ > 0);
  forward_->setEnabled(position_ < childLength() - visible);
  if (horizontal) {
    back_->setGeometry(0, 0, arrow, across);
    forward_->setGeometry(length - arrow, 0, arrow, across);
    viewport_->setGeometry(arrow, 0, visible, across);
  } else {
    back_->setGeometry(0, 0, across, arrow);
    forward_->setGeometry(0, length - arrow, across, arrow);
    viewport_->setGeometry(0, arrow, across, visible);
  }
  if (child_) {
    const int childSize = std::max(childLength(), visible);
    child_->setGeometry(horizontal ? QRect(-position_, 0, childSize, across) : QRect(0, -position_, across, childSize));
  }
}

void CcPagerCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

// The child's length follows its buttons: a button added or taken away changes what the pager scrolls.
bool CcPagerCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded ||
                            event->type() == QEvent::ChildRemoved))
    QMetaObject::invokeMethod(this, [this] { arrange(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}
