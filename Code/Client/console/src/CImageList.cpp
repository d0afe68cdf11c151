#include "CImageList.h"

#include <Base/Boundary.h>

#include <QColor>
#include <QImage>
#include <QPixmap>

const CvInterfaceEntry* CImageList::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CImageList, IImageList>(), CvEndEntry()};
  return table;
}

HRESULT CImageList::ImageListSetIcon(LONG_PTR* icon, LONG index) {
  return CvComBoundary([&]() -> HRESULT {
    if (!icon) return E_POINTER;
    icons_[index] = QIcon(QPixmap::fromImage(*reinterpret_cast<const QImage*>(icon)));
    return S_OK;
  });
}

HRESULT CImageList::ImageListSetStrip(LONG_PTR* small, LONG_PTR* large, LONG start, DWORD mask) {
  return CvComBoundary([&]() -> HRESULT {
    if (!small) return E_POINTER;
    const QImage& strip = *reinterpret_cast<const QImage*>(small);
    const int side = strip.height();
    if (side <= 0) return E_INVALIDARG;
    // The mask colour arrives as 0x00BBGGRR.
    const QColor transparent(mask & 0xFF, (mask >> 8) & 0xFF, (mask >> 16) & 0xFF);
    for (int i = 0; i * side < strip.width(); ++i) {
      QImage picture = strip.copy(i * side, 0, side, side).convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          if (picture.pixelColor(x, y).rgb() == transparent.rgb()) picture.setPixelColor(x, y, Qt::transparent);
      icons_[start + i] = QIcon(QPixmap::fromImage(picture));
    }
    return S_OK;
  });
}

QIcon CImageList::icon(int index) const {
  auto found = icons_.find(index);
  return found == icons_.end() ? QIcon() : found->second;
}
