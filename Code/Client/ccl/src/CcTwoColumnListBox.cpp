#include <Ccl/CcTwoColumnListBox.h>

#include <Ccl/SysColor.h>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

CcTwoColumnListBox::CcTwoColumnListBox(QWidget* parent, DWORD options) : CcListBox(parent, options) {
  viewport()->setMouseTracking(true);
}

// The items' records go with the list: the base's deletion hook no longer reaches this class here.
CcTwoColumnListBox::~CcTwoColumnListBox() {
  for (int i = 0; i < count(); ++i) delete Item(i);
  for (int i = 0; i < count(); ++i) SetItemInfo(i, 0);
}

int CcTwoColumnListBox::AddItem(CcTwoColumnItem* item) {
  const int index = AddString(item ? item->label : QString());
  SetItemInfo(index, reinterpret_cast<DWORD_PTR>(item));
  return index;
}

CcTwoColumnItem* CcTwoColumnListBox::Item(int index) const {
  const DWORD_PTR data = GetItemInfo(index);
  return data == kNoRecord ? nullptr : reinterpret_cast<CcTwoColumnItem*>(data);
}

void CcTwoColumnListBox::DeleteItem(int index, DWORD_PTR data) {
  if (data != kNoRecord) delete reinterpret_cast<CcTwoColumnItem*>(data);
  CcListBox::DeleteItem(index, data);
}

void CcTwoColumnListBox::SetSplit(int x) {
  split_ = x;
  viewport()->update();
}

int CcTwoColumnListBox::WidestLabelSplit() const {
  const QFontMetrics metrics = fontMetrics();
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    if (const CcTwoColumnItem* item = Item(i))
      widest = std::max(widest, metrics.horizontalAdvance(item->label) + metrics.averageCharWidth());
  return widest + 8;
}

void CcTwoColumnListBox::DrawItem(const CcDrawItem& draw) {
  if (!(draw.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) || !draw.painter) return;
  QPainter& painter = *draw.painter;
  if (split_ == 0 || (Options() & kAutoSplit)) split_ = WidestLabelSplit();
  const QRect rect = draw.rcItem;
  PaintBackground(painter, rect);
  QRect label(QPoint(rect.left() + 2, rect.top()), QPoint(split_ - 2 - 1, rect.bottom()));
  QRect value(QPoint(split_ + 2, rect.top()), rect.bottomRight());
  if (Options() & kDivider) {
    painter.fillRect(QRect(split_ - 1, rect.top(), 1, rect.height() + 1), CcQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    painter.fillRect(QRect(split_, rect.top(), 1, rect.height() + 1), CcQColor(GetSysColor(COLOR_BTNSHADOW)));
    label.setRight(label.right() - 2);
    value.setLeft(value.left() + 2);
  }
  const CcTwoColumnItem* item = Item(draw.itemID);
  if (!item) return;
  auto colour = [](COLORREF c) { return CcQColor(c == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_WINDOWTEXT) : c); };
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  painter.setPen(colour(item->labelColor));
  painter.drawText(label, flags, painter.fontMetrics().elidedText(item->label, Qt::ElideRight, std::max(label.width(), 0)));
  painter.setPen(colour(item->valueColor));
  painter.drawText(value, flags, painter.fontMetrics().elidedText(item->value, Qt::ElideRight, std::max(value.width(), 0)));
}

bool CcTwoColumnListBox::nearSplit(int x) const { return std::abs(x - split_) <= kSplitReach; }

void CcTwoColumnListBox::mousePressEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (event->button() == Qt::LeftButton && nearSplit(x)) {
    viewport()->setCursor(Qt::SplitHCursor);
    dragTop_ = viewport()->rect().top();
    dragBottom_ = viewport()->rect().bottom();
    dragPos_ = x;
    dragging_ = true;
    viewport()->update();
    return;
  }
  if (event->button() != Qt::LeftButton) endDrag(false);
  else dragging_ = false;
  CcListBox::mousePressEvent(event);
}

void CcTwoColumnListBox::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (dragging_) {
    QToolTip::hideText();
    dragPos_ = std::clamp(x, 0, viewport()->width());
    viewport()->update();
    return;
  }
  if (nearSplit(x)) {
    QToolTip::hideText();
    viewport()->setCursor(Qt::SplitHCursor);
    return;
  }
  viewport()->unsetCursor();
  CcListBox::mouseMoveEvent(event);
}

void CcTwoColumnListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragPos_ = std::clamp(event->position().toPoint().x(), 0, viewport()->width());
    endDrag(true);
    return;
  }
  CcListBox::mouseReleaseEvent(event);
}

void CcTwoColumnListBox::endDrag(bool withPosition) {
  if (!dragging_) return;
  dragging_ = false;
  viewport()->unsetCursor();
  if (withPosition) split_ = dragPos_;
  viewport()->update();
}

// While dragging, the drag line: a 2-pixel band inverted over the list.
void CcTwoColumnListBox::paintEvent(QPaintEvent* event) {
  CcListBox::paintEvent(event);
  if (!dragging_) return;
  QPainter painter(viewport());
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.fillRect(QRect(dragPos_ - 1, dragTop_, 2, dragBottom_ - dragTop_ + 1), Qt::black);
}

QString CcTwoColumnListBox::ToolTipTextAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  const CcTwoColumnItem* item = index.isValid() ? Item(index.row()) : nullptr;
  if (!item) return {};
  if (point.x() >= split_) return item->value;
  return item->label;
}

bool CcTwoColumnListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipTextAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
  }
  if (event->type() == QEvent::Hide) endDrag(false);
  return CcListBox::viewportEvent(event);
}
