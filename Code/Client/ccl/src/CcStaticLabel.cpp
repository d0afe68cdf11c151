#include <Ccl/CcStaticLabel.h>

#include <Ccl/CcImageList.h>
#include <Ccl/SysColor.h>

#include <Ccl/VisualStyles.h>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {

constexpr COLORREF kLinkBlue = RGB(0, 0, 255);

int LineFlags(DWORD style, int prefix) {
  switch (style & 0x1F) {
    case CcStaticLabel::SS_CENTER: return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs | prefix;
    case CcStaticLabel::SS_RIGHT: return Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs | prefix;
    case CcStaticLabel::SS_LEFTNOWORDWRAP: return Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | prefix;
    default: return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs | prefix;
  }
}

int TextFlags(DWORD style) {
  const int prefix = style & CcStaticLabel::SS_NOPREFIX ? 0 : static_cast<int>(Qt::TextShowMnemonic);
  // A text shortened to the width stays on one line.
  const int wrap = style & CcStaticLabel::SS_ENDELLIPSIS ? ~static_cast<int>(Qt::TextWordWrap) : ~0;
  return LineFlags(style, prefix) & wrap;
}

// One channel of band i of n from start towards end, in 8.8 fixed point as the bands are stepped.
int Channel(int start, int end, int i, int n) { return start + (((end - start) * 256 / n) * i >> 8); }

}  // namespace

CcStaticLabel::CcStaticLabel(QWidget* parent, DWORD style)
    : QLabel(parent),
      font_(font()),
      textColor_(GetSysColor(COLOR_WINDOWTEXT)),
      embossColor_(GetSysColor(COLOR_BTNHIGHLIGHT)),
      defaultBackground_(GetSysColor(COLOR_BTNFACE)),
      style_(style) {
  blink_.setInterval(kBlinkInterval);
  connect(&blink_, &QTimer::timeout, this, &CcStaticLabel::Blink);
}

CcStaticLabel::~CcStaticLabel() = default;

DWORD CcStaticLabel::VisualStyleFlags() const { return styleFlags_ ? *styleFlags_ : CcGetVisualStyleFlags(3); }

// A label over themed dialogs lets the dialog's background show through; then it is drawn again at once and
// its place in the parent with it.
void CcStaticLabel::redraw() {
  if (!transparent_ && (VisualStyleFlags() & kCcStyleThemedDialogs)) SetTransparent(true);
  repaint();
  if (QWidget* parent = parentWidget()) parent->update(geometry());
}

void CcStaticLabel::rebuildFont() { redraw(); }

CcStaticLabel& CcStaticLabel::SetBackgroundColor(COLORREF color, COLORREF start, bool gradient) {
  backgroundColor_ = color;
  gradientStart_ = start;
  gradient_ = gradient;
  background_.reset();
  if (!gradient) background_ = color;
  redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetTextColor(COLORREF color) {
  textColor_ = color;
  redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetText(const QString& text) {
  setText(text);
  redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetBold(bool on, bool now) {
  font_.setWeight(on ? QFont::Bold : QFont::Normal);
  if (now) rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetFaceName(const QString& face) {
  font_.setFamily(face.left(32));
  rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetUnderline(bool on, bool now) {
  font_.setUnderline(on);
  if (now) rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetItalic(bool on, bool now) {
  font_.setItalic(on);
  if (now) rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetPointSize(int points, bool now) {
  if (points > 0) font_.setPointSize(points);
  if (now) rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetSunken(bool on) {
  setFrameStyle(on ? QFrame::Panel | QFrame::Sunken : (frameShape() == QFrame::Box ? QFrame::Box : QFrame::NoFrame));
  return *this;
}

CcStaticLabel& CcStaticLabel::SetBorder(bool on) {
  setFrameStyle(on ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
  return *this;
}

CcStaticLabel& CcStaticLabel::SetTransparent(bool on) {
  transparent_ = on;
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setAutoFillBackground(false);
  update();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetBlinkText(bool on) {
  blink_.stop();
  if (on) {
    blinkPhase_ = false;
    blink_.start();
    blinkMode_ = 1;
  } else {
    blinkMode_ = 0;
  }
  return *this;
}

CcStaticLabel& CcStaticLabel::SetBlinkBackground(bool on) {
  blink_.stop();
  if (on) {
    blinkPhase_ = false;
    blink_.start();
    blinkMode_ = 2;
  }
  return *this;
}

void CcStaticLabel::Blink() {
  blinkPhase_ = !blinkPhase_;
  redraw();
}

void CcStaticLabel::becomeLink() {
  textColor_ = kLinkBlue;
  font_.setUnderline(true);
  if (!cursor_) SetHandCursor();
  setToolTip(target_);
  style_ |= SS_NOTIFY;
}

CcStaticLabel& CcStaticLabel::SetLink(const QString* target, bool notifyParent) {
  const bool wasLink = link_;
  if (!target) {
    link_ = false;
    target_.clear();
  } else {
    target_ = *target;
    if (text().isEmpty() && !target_.isEmpty()) SetText(target_);
    if (target_.isEmpty()) target_ = text();
    link_ = !target_.isEmpty();
  }
  if (link_) {
    if (!cursor_) SetHandCursor();
    if (!wasLink) {
      becomeLink();
      redraw();
    }
  } else {
    style_ &= ~SS_NOTIFY;
  }
  notify_ = notifyParent;
  return *this;
}

CcStaticLabel& CcStaticLabel::SetLinkCursor(std::optional<QCursor> cursor) {
  cursor_ = std::move(cursor);
  if (cursor_) setCursor(*cursor_);
  else unsetCursor();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetHandCursor() { return SetLinkCursor(QCursor(Qt::PointingHandCursor)); }

CcStaticLabel& CcStaticLabel::SetEmbossed(bool on, bool raised) {
  embossed_ = on;
  embossRaised_ = raised;
  redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetAngle(int degrees, bool rotated) {
  angle_ = degrees;
  rotated_ = rotated;
  rebuildFont();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetEmbossColor(COLORREF color) {
  embossColor_ = color;
  redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetImageList(const CcImageList* images) {
  images_ = images;
  return *this;
}

CcStaticLabel& CcStaticLabel::SetImage(int index) {
  imageIndex_ = index;
  if (images_) redraw();
  return *this;
}

CcStaticLabel& CcStaticLabel::SetImageGap(int pixels) {
  imageGap_ = pixels;
  redraw();
  return *this;
}

void CcStaticLabel::SetStaticStyle(DWORD style) {
  style_ = style;
  update();
}

// Subclassing: the dialog's font and the template's style; a label already made a link takes the link look.
void CcStaticLabel::showEvent(QShowEvent* event) {
  if (!subclassed_) {
    subclassed_ = true;
    const QVariant style = property("cvStyle");
    if (style.isValid()) {
      style_ = style.toUInt();
      font_ = font();
      if (link_) becomeLink();
    }
  }
  QLabel::showEvent(event);
}

void CcStaticLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    defaultBackground_ = GetSysColor(COLOR_BTNFACE);
    update();
  }
  QLabel::changeEvent(event);
}

void CcStaticLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && link_) {
    if (notify_) {
      emit notified(kLinkNotification);
    } else {
      if (target_.isEmpty()) target_ = text();
      if (!target_.isEmpty()) OpenTarget(target_);
    }
  }
  QLabel::mousePressEvent(event);
}

// The desktop opens addresses, files and folders without a shell: the target is never a command line.
void CcStaticLabel::OpenTarget(const QString& target) { QDesktopServices::openUrl(QUrl::fromUserInput(target)); }

void CcStaticLabel::paintBackground(QPainter& painter) const {
  if (transparent_) return;  // the parent's (themed) background shows through
  const QRect area = rect();
  if (!gradient_) {
    painter.fillRect(area, CcQColor(background_.value_or(defaultBackground_)));
    return;
  }
  const int n = std::max(1, std::min(area.width(), 100));
  const int band = area.width() / n;
  for (int i = 0; i < n; ++i) {
    const QColor color(Channel(GetRValue(gradientStart_), GetRValue(backgroundColor_), i, n),
                       Channel(GetGValue(gradientStart_), GetGValue(backgroundColor_), i, n),
                       Channel(GetBValue(gradientStart_), GetBValue(backgroundColor_), i, n));
    const int left = area.left() + i * band;
    const int right = i == n - 1 ? area.right() + 1 : left + band;
    painter.fillRect(QRect(left, area.top(), right - left, area.height()), color);
  }
}

QString CcStaticLabel::ShownText() const {
  if (!(style_ & SS_ENDELLIPSIS) || rotated_) return text();
  int width = contentsRect().width();
  if (images_ && imageIndex_ >= 0) width -= images_->GetIconSize().width() + imageGap_;
  const int prefix = style_ & SS_NOPREFIX ? 0 : static_cast<int>(Qt::TextShowMnemonic);
  return QFontMetrics(font_).elidedText(text(), Qt::ElideRight, std::max(width, 0), prefix);
}

void CcStaticLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font_);
  paintBackground(painter);
  QColor color = CcQColor(textColor_);
  if (blinkMode_ == 1 && !blinkPhase_ && background_) color = CcQColor(*background_);
  const int flags = TextFlags(style_);
  const QString shown = ShownText();
  QRect area = contentsRect();
  if (style_ & SS_CENTERIMAGE) {
    const QRect measured = painter.boundingRect(area, flags, shown);
    area.translate(0, (area.height() - measured.height()) / 2);
  }
  painter.setPen(color);
  if (rotated_) {
    painter.translate(area.center());
    painter.rotate(-angle_);
    painter.drawText(QPoint(0, 0), text());
    painter.resetTransform();
    drawFrame(&painter);
    return;
  }
  if (images_ && imageIndex_ >= 0) {
    const QSize size = images_->GetIconSize();
    images_->Draw(painter, imageIndex_, area.left(), area.top() + (area.height() - size.height()) / 2);
    area.setLeft(area.left() + size.width() + imageGap_);
  }
  painter.drawText(area, flags, shown);
  if (embossed_) {
    painter.setPen(CcQColor(embossColor_));
    painter.drawText(area.translated(embossRaised_ ? 1 : -1, embossRaised_ ? 1 : -1), flags, shown);
  }
  drawFrame(&painter);
}
