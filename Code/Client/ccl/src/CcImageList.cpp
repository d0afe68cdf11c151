#include <Ccl/CcImageList.h>

#include <Ccl/SysColor.h>

#include <QBitmap>
#include <QImage>
#include <QPainter>

bool CcImageList::Create(int cx, int cy, int colorDepth, int grow) {
  DeleteImageList();
  if (cx <= 0 || cy <= 0) return false;
  size_ = QSize(cx, cy);
  depth_ = colorDepth;
  grow_ = grow;
  created_ = true;
  return true;
}

int CcImageList::Add(const QImage& strip, COLORREF mask) {
  if (!created_ || strip.isNull()) return -1;
  const int cells = strip.width() / size_.width();
  if (cells == 0) return -1;
  QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  if (mask != CLR_NONE) {
    const QRgb key = CcQColor(mask).rgb();
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  }
  const int first = GetImageCount();
  for (int cell = 0; cell < cells; ++cell) {
    QImage image(size_, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), argb, QRect(cell * size_.width(), 0, size_.width(), size_.height()));
    painter.end();
    images_.append(QPixmap::fromImage(image));
  }
  return first;
}

void CcImageList::DeleteImageList() {
  images_.clear();
  size_ = QSize();
  depth_ = 0;
  grow_ = 0;
  created_ = false;
}

QPixmap CcImageList::Image(int index) const {
  return index >= 0 && index < GetImageCount() ? images_[index] : QPixmap();
}

bool CcImageList::Draw(QPainter& painter, int index, int x, int y) const {
  if (index < 0 || index >= GetImageCount()) return false;
  painter.drawPixmap(x, y, images_[index]);
  return true;
}
