#include <Ccl/Bitmaps.h>

#include <Ccl/SysColor.h>
#include <Ccl/Text.h>

#include <Resources/Resources.h>

#include <QFile>

#include <cstring>

namespace {

constexpr int kFileHeader = 14;
constexpr int kCoreHeader = 12;

template <typename T>
T ReadAt(const QByteArray& bytes, qsizetype at) {
  T value{};
  if (at >= 0 && at + static_cast<qsizetype>(sizeof(T)) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Whether the header's pixels fit between the bit offset and the end: rows are padded to four bytes.
bool PixelsFit(const QByteArray& bytes, DWORD offset) {
  const DWORD headerSize = ReadAt<DWORD>(bytes, kFileHeader);
  qint64 width = 0;
  qint64 height = 0;
  qint64 bits = 0;
  DWORD compression = 0;
  if (headerSize == kCoreHeader) {
    width = ReadAt<quint16>(bytes, kFileHeader + 4);
    height = ReadAt<quint16>(bytes, kFileHeader + 6);
    bits = ReadAt<quint16>(bytes, kFileHeader + 10);
  } else if (headerSize >= 40) {
    width = ReadAt<qint32>(bytes, kFileHeader + 4);
    height = ReadAt<qint32>(bytes, kFileHeader + 8);
    bits = ReadAt<quint16>(bytes, kFileHeader + 14);
    compression = ReadAt<DWORD>(bytes, kFileHeader + 16);
  } else {
    return false;
  }
  if (width <= 0 || height == 0 || bits == 0) return false;
  if (compression == 1 || compression == 2) return true;  // run-length bits are as long as they are
  const qint64 stride = ((width * bits + 31) / 32) * 4;
  const qint64 need = stride * (height < 0 ? -height : height);
  return need <= bytes.size() - static_cast<qint64>(offset);
}

QRgb Halftone(int i) {
  // The 216 colours of a 6 x 6 x 6 cube, then greys.
  if (i < 216) return qRgb((i % 6) * 51, ((i / 6) % 6) * 51, (i / 36) * 51);
  const int grey = (i - 216) * 255 / 39;
  return qRgb(grey, grey, grey);
}

// A bitmap resource as the bytes of a BMP file; empty when the module has no such bitmap.
QByteArray BitmapResourceBytes(HMODULE module, LPCWSTR name) {
  HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(2));
  if (!found) return {};
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const DWORD size = SizeofResource(module, found);
  if (!data || size < 40) return {};
  QByteArray bytes(data, static_cast<qsizetype>(size));
  if (!bytes.startsWith("BM")) {
    // A resource is the file without its file header: put one in front so that the decoder finds the bits.
    const DWORD headerSize = ReadAt<DWORD>(bytes, 0);
    const WORD bits = ReadAt<WORD>(bytes, 14);
    const DWORD used = ReadAt<DWORD>(bytes, 32);
    const DWORD table = bits <= 8 ? (used ? used : 1u << bits) * 4 : 0;
    QByteArray header(kFileHeader, '\0');
    header[0] = 'B';
    header[1] = 'M';
    const DWORD total = static_cast<DWORD>(bytes.size() + kFileHeader);
    const DWORD offset = kFileHeader + headerSize + table;
    std::memcpy(header.data() + 2, &total, 4);
    std::memcpy(header.data() + 10, &offset, 4);
    bytes.prepend(header);
  }
  return bytes;
}

}  // namespace

QImage CcLoadBitmapFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 length = file.size();
  const QByteArray bytes = file.readAll();
  if (bytes.size() < length || bytes.size() < kFileHeader + kCoreHeader || !bytes.startsWith("BM")) return {};
  const DWORD offset = ReadAt<DWORD>(bytes, 10);
  if (offset < static_cast<DWORD>(kFileHeader + kCoreHeader) || offset >= static_cast<DWORD>(bytes.size())) return {};
  if (!PixelsFit(bytes, offset)) return {};
  return QImage::fromData(bytes, "BMP");
}

bool CcLoadBitmapFromFile(QImage& bitmap, const QString& path) {
  bitmap = QImage();
  bitmap = CcLoadBitmapFile(path);
  return !bitmap.isNull();
}

ULONGLONG CcLoadBitmapWithPalette(QImage& bitmap, HMODULE module, WORD id, QVector<QRgb>* palette) {
  bitmap = QImage();
  if (palette) palette->clear();
  HMODULE library = module ? nullptr : CcGetResourceModule();
  if (library && FindResourceW(library, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2))) module = library;
  const QByteArray bytes = BitmapResourceBytes(module, MAKEINTRESOURCEW(id));
  if (bytes.size() < kFileHeader + 40) return 0;
  bitmap = QImage::fromData(bytes, "BMP");
  if (bitmap.isNull()) return 0;
  const WORD bits = ReadAt<WORD>(bytes, kFileHeader + 14);
  const DWORD used = ReadAt<DWORD>(bytes, kFileHeader + 32);
  const ULONGLONG colors = used ? used : 1ULL << (bits % 32);
  if (colors <= 256) {
    if (bits > 8) return 0;  // no colour table to read (a 32-bit bitmap counts one colour)
    const qsizetype tableAt = kFileHeader + ReadAt<DWORD>(bytes, kFileHeader);
    for (ULONGLONG i = 0; i < colors && palette; ++i) {
      const qsizetype at = tableAt + static_cast<qsizetype>(4 * i);
      if (at + 4 > bytes.size()) break;
      palette->push_back(qRgb(static_cast<BYTE>(bytes[at + 2]), static_cast<BYTE>(bytes[at + 1]), static_cast<BYTE>(bytes[at])));
    }
    return colors;
  }
  if (palette)
    for (int i = 0; i < 256; ++i) palette->push_back(Halftone(i));
  return colors;
}

QImage CcLoadBitmapResource(HMODULE module, const char16_t* name) {
  if (!name || !*name) return {};
  const QByteArray bytes = BitmapResourceBytes(module, name);
  return bytes.isEmpty() ? QImage() : QImage::fromData(bytes, "BMP");
}

QSize CcGetBitmapSize(const QImage& bitmap) { return bitmap.isNull() ? QSize(0, 0) : bitmap.size(); }

COLORREF CcGetBitmapPixel(const QImage& bitmap, int x, int y) {
  if (bitmap.isNull() || !bitmap.rect().contains(x, y)) return 0xFFFFFFFF;
  return CcColorRef(bitmap.pixelColor(x, y));
}

int CcResizeBitmap(QImage& bitmap, QSize size) {
  if (bitmap.isNull()) return 0;
  if (bitmap.size() != size) bitmap = bitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return 1;
}

void CcMapWhiteToButtonFace(BYTE* header, size_t bytes) {
  if (!header || bytes < 40) return;
  DWORD headerSize = 0;
  WORD bits = 0;
  DWORD used = 0;
  std::memcpy(&headerSize, header, 4);
  std::memcpy(&bits, header + 14, 2);
  std::memcpy(&used, header + 32, 4);
  if (bits > 8 || headerSize < 40) return;
  const size_t count = used ? used : (size_t{1} << bits);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = headerSize + 4 * i;
    if (at + 3 > bytes) return;
    BYTE* entry = header + at;
    if (entry[0] == 255 && entry[1] == 255 && entry[2] == 255) {
      entry[0] = static_cast<BYTE>((face >> 16) & 0xFF);  // blue
      entry[1] = static_cast<BYTE>((face >> 8) & 0xFF);   // green
      entry[2] = static_cast<BYTE>(face & 0xFF);          // red
    }
  }
}
