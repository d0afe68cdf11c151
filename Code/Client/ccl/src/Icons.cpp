#include <Ccl/Icons.h>

#include <Resources/Resources.h>

#include <QBuffer>
#include <QImageReader>

namespace {

constexpr WORD kIconType = 3;

}  // namespace

QIcon CcLoadIconResource(HMODULE module, WORD id, int side) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kIconType));
  if (!found) return {};
  const void* bytes = LockResource(LoadResource(module, found));
  const DWORD size = SizeofResource(module, found);
  if (!bytes || size == 0) return {};
  QByteArray data = QByteArray::fromRawData(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  // An icon file holds several images: the one nearest the size asked for, scaled when none fits exactly.
  QImage best;
  do {
    QImage image = reader.read();
    if (image.isNull()) break;
    if (best.isNull() || std::abs(image.width() - side) < std::abs(best.width() - side)) best = image;
  } while (reader.jumpToNextImage());
  if (best.isNull()) return {};
  if (best.width() != side || best.height() != side)
    best = best.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return QIcon(QPixmap::fromImage(best));
}
