#include <Ccl/CcCreditsAnimation.h>

#include <Ccl/Bitmaps.h>

#include <QFontMetrics>
#include <QPainter>

namespace {

// The font and colour of a "FF:CC:text" line, or nothing when the line has another form.
bool ParseTextLine(const QString& line, int* font, int* color, QString* text) {
  if (line.size() < 6 || line[2] != u':' || line[5] != u':') return false;
  bool fontOk = false, colorOk = false;
  *font = line.mid(0, 2).toInt(&fontOk);
  *color = line.mid(3, 2).toInt(&colorOk);
  *text = line.mid(6);
  return fontOk && colorOk;
}

// The pixels of an "S:N" line, or -1.
int ParseSpace(const QString& line) {
  if (!line.startsWith(u"S:")) return -1;
  bool ok = false;
  const int pixels = line.mid(2).toInt(&ok);
  return ok && pixels >= 0 ? pixels : -1;
}

// The resource name of a "B:name" line, or an empty text.
QString ParsePicture(const QString& line) { return line.startsWith(u"B:") ? line.mid(2) : QString(); }

}  // namespace

CcCreditsAnimation::CcCreditsAnimation(const QRect& area) : area_(area) {}

int CcCreditsAnimation::AddLine(const QString& text, int font, int color) {
  if (font >= 0) font_ = font;
  if (color >= 0) color_ = color;
  script_ << QString::asprintf("%02d:%02d:", font_ < 0 ? 0 : font_, color_ < 0 ? 0 : color_) + text;
  return static_cast<int>(script_.size()) - 1;
}

int CcCreditsAnimation::AddSpace(int pixels) {
  script_ << QString::asprintf("S:%d", pixels);
  return static_cast<int>(script_.size()) - 1;
}

int CcCreditsAnimation::AddPicture(const QString& name) {
  script_ << QStringLiteral("B:") + name;
  return static_cast<int>(script_.size()) - 1;
}

int CcCreditsAnimation::AddFont(const QFont& font) {
  fonts_.push_back(font);
  return static_cast<int>(fonts_.size()) - 1;
}

int CcCreditsAnimation::AddColor(const QColor& color) {
  colors_.push_back(color);
  return static_cast<int>(colors_.size()) - 1;
}

int CcCreditsAnimation::LineHeight(int font) const {
  return QFontMetrics(fonts_[static_cast<size_t>(font)]).boundingRect(QStringLiteral("Wy")).height();
}

QImage CcCreditsAnimation::Picture(const QString& name) const {
  QImage picture = CcLoadBitmapResource(pictures_, reinterpret_cast<const char16_t*>(name.utf16()))
                       .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if ((row[x] & 0xFFFFFF) == 0xFFFFFF) row[x] = 0;
  }
  return picture;
}

bool CcCreditsAnimation::Build() {
  built_ = true;
  AddFonts();
  AddColors();
  // The roll starts below the rectangle, so the first line enters from the bottom edge.
  AddSpace(area_.height());
  AddScript();
  if (fonts_.empty() || area_.width() <= 0) return false;
  const int width = area_.width();
  totalHeight_ = 0;
  int font = 0, color = 0;
  QString text;
  std::vector<QImage> pictures;
  for (const QString& line : script_) {
    if (const QString name = ParsePicture(line); !name.isEmpty()) {
      pictures.push_back(Picture(name));
      totalHeight_ += pictures.back().height();
    } else if (const int pixels = ParseSpace(line); pixels >= 0) {
      totalHeight_ += pixels;
    } else if (ParseTextLine(line, &font, &color, &text) && font < static_cast<int>(fonts_.size())) {
      totalHeight_ += LineHeight(font);
    }
  }
  text_ = QImage(width, qMax(totalHeight_, 1), QImage::Format_ARGB32_Premultiplied);
  text_.fill(Qt::transparent);
  QPainter painter(&text_);
  int y = 0;
  auto picture = pictures.cbegin();
  for (const QString& line : script_) {
    if (!ParsePicture(line).isEmpty()) {
      if (picture->isNull()) break;
      painter.drawImage((width - picture->width()) / 2, y, *picture);
      y += picture->height();
      ++picture;
      continue;
    }
    if (const int pixels = ParseSpace(line); pixels >= 0) {
      y += pixels;
      continue;
    }
    // A line that names a font or colour the roll does not have is left out rather than read out of range.
    if (!ParseTextLine(line, &font, &color, &text) || font >= static_cast<int>(fonts_.size())) continue;
    const int height = LineHeight(font);
    QRect box(0, y, width, height);
    y += height;
    painter.setFont(fonts_[static_cast<size_t>(font)]);
    if (shadow_) {
      painter.setPen(*shadow_);
      painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
      box.translate(-2, -2);
    }
    painter.setPen(color < static_cast<int>(colors_.size()) ? colors_[static_cast<size_t>(color)] : QColor(Qt::black));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
  }
  return true;
}

void CcCreditsAnimation::StepFrame() {
  if (!built_ && !Build()) return;
  if (totalHeight_ <= 0) return;
  offset_ += step_;
  if (offset_ >= totalHeight_) offset_ = 0;
  if (offset_ < 0) offset_ = totalHeight_;
}

void CcCreditsAnimation::Paint(QPainter& painter) const {
  if (text_.isNull()) return;
  const int rows = qMin(area_.height(), text_.height() - offset_);
  if (rows <= 0) return;
  painter.save();
  painter.setClipRect(area_);
  painter.drawImage(area_.topLeft(), text_, QRect(0, offset_, area_.width(), rows));
  painter.restore();
}
