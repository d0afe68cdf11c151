#include <Ccl/CcRichToolTipCtrl.h>

#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/Monitors.h>
#include <Ccl/RichText.h>

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kMargin = 8;  // four pixels of the tip's border on each side

}  // namespace

CcRichToolTipCtrl::CcRichToolTipCtrl(QObject* parent) : QObject(parent) {}

CcRichToolTipCtrl::~CcRichToolTipCtrl() { delete window_.data(); }

void CcRichToolTipCtrl::AddTool(QWidget* tool, const QString& text) {
  if (!tool) return;
  if (text.isEmpty()) {
    tools_.remove(tool);
    tool->removeEventFilter(this);
    return;
  }
  if (!tools_.contains(tool)) {
    tool->installEventFilter(this);
    connect(tool, &QObject::destroyed, this, [this, tool] { tools_.remove(tool); });
  }
  tools_.insert(tool, text);
}

QString CcRichToolTipCtrl::GetText(QWidget* tool) const { return tools_.value(tool); }

QWidget* CcRichToolTipCtrl::TipWindow() const { return window_ && window_->isVisible() ? window_.data() : nullptr; }

QString CcRichToolTipCtrl::RtfOf(const QString& text) {
  if (text.startsWith(QStringLiteral("{\\rtf"))) return text;
  const QString markup = text.startsWith(QStringLiteral("$RTF+")) ? text : QStringLiteral("$RTF+") + text;
  CString converted(reinterpret_cast<const char16_t*>(markup.utf16()));
  CcConvertRichText(converted);
  return QString::fromUtf16(converted.GetString(), converted.GetLength());
}

QRect CcRichToolTipCtrl::Place(QSize size, QPoint pointer, const QRect& work) {
  QRect tip(pointer + QPoint(0, 16), size);
  if (tip.right() > work.right()) tip.moveRight(work.right());
  if (tip.bottom() > work.bottom()) tip.moveBottom(work.bottom());
  return tip;
}

bool CcRichToolTipCtrl::Show(QWidget* tool, QPoint pointer) {
  const QString text = tools_.value(tool);
  if (text.isEmpty()) {
    Hide();
    return false;
  }
  if (!window_) {
    window_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setPalette(QToolTip::palette());
    window_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(kMargin / 2, kMargin / 2, kMargin / 2, kMargin / 2);
    text_ = new CcRichEditCtrl(window_, CcRichEditCtrl::kNoContextMenu | CcRichEditCtrl::kTransparent);
    text_->SetReadOnly(true);
    text_->SetWordWrap(0);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tip takes the size the text asks for, below the text control's usual minimum.
    text_->setMinimumSize(0, 0);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(text_);
  }
  const QString rtf = RtfOf(text);
  text_->SetRtf(rtf);
  text_->SetWordWrap(1);
  CcMonitorInfo monitor;
  const bool known = CcGetMonitorInfoFromPoint(pointer, &monitor);
  const int full = known ? monitor.work.width() : 1024;
  // The narrowest width that keeps the height the text has at half the screen's width.
  QSize size = text_->NarrowestContentSize(full);
  size.rwidth() += 2;
  int width = size.width() + kMargin;
  // Centred or right-aligned text needs room on both sides.
  if (rtf.contains(QStringLiteral("\\qr")) || rtf.contains(QStringLiteral("\\qc"))) width += kMargin;
  const QRect place = Place(QSize(width, size.height() + kMargin), pointer, known ? monitor.work : QRect(0, 0, 1024, 768));
  window_->setGeometry(place);
  window_->show();
  return true;
}

void CcRichToolTipCtrl::Hide() {
  if (window_) window_->hide();
}

bool CcRichToolTipCtrl::eventFilter(QObject* watched, QEvent* event) {
  auto* tool = qobject_cast<QWidget*>(watched);
  if (tool && event->type() == QEvent::ToolTip && tools_.contains(tool)) {
    Show(tool, static_cast<QHelpEvent*>(event)->globalPos());
    return true;
  }
  if (tool && (event->type() == QEvent::Leave || event->type() == QEvent::Hide || event->type() == QEvent::MouseButtonPress))
    Hide();
  return QObject::eventFilter(watched, event);
}
