#include <Ccl/ImageLists.h>

#include <Ccl/SysColor.h>
#include <Ccl/Text.h>

#include <Resources/Resources.h>

#include <QByteArray>
#include <QImage>

#include <cstring>

namespace {

const LPCWSTR kBitmapType = MAKEINTRESOURCEW(2);
constexpr int kFileHeaderSize = 14;

// A bitmap resource decoded, with the colour count its header declares.
struct LoadedBitmap {
  QImage image;
  ULONGLONG colorCount = 0;
};

HMODULE ModuleHolding(HMODULE module, UINT id) {
  if (module) return module;
  HMODULE library = CcGetResourceModule();
  if (library && FindResourceW(library, MAKEINTRESOURCEW(static_cast<WORD>(id)), kBitmapType)) return library;
  return nullptr;
}

template <typename T>
T ReadAt(const QByteArray& bytes, qsizetype at) {
  T value{};
  if (at >= 0 && at + static_cast<qsizetype>(sizeof(T)) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// The colour count of the info header at offset: the palette's declared size for up to 8 bits, else 2^bits.
ULONGLONG ColorCount(const QByteArray& bytes, qsizetype info) {
  const WORD bits = ReadAt<WORD>(bytes, info + 14);
  const DWORD used = ReadAt<DWORD>(bytes, info + 32);
  if (bits <= 8 && used != 0) return used;
  return bits >= 64 ? ~0ULL : 1ULL << bits;
}

// A resource without the file header gets one, so that the decoder finds the bits after the palette.
QByteArray WithFileHeader(const QByteArray& bytes) {
  if (bytes.startsWith("BM")) return bytes;
  const DWORD infoSize = ReadAt<DWORD>(bytes, 0);
  const WORD bits = ReadAt<WORD>(bytes, 14);
  const DWORD used = ReadAt<DWORD>(bytes, 32);
  const DWORD compression = ReadAt<DWORD>(bytes, 16);
  DWORD palette = bits <= 8 ? (used ? used : 1u << bits) * 4 : 0;
  if (compression == 3 && infoSize == 40) palette += 12;  // BI_BITFIELDS masks follow a short header
  QByteArray header(kFileHeaderSize, '\0');
  header[0] = 'B';
  header[1] = 'M';
  const DWORD total = static_cast<DWORD>(bytes.size() + kFileHeaderSize);
  const DWORD offset = kFileHeaderSize + infoSize + palette;
  std::memcpy(header.data() + 2, &total, 4);
  std::memcpy(header.data() + 10, &offset, 4);
  return header + bytes;
}

bool LoadBitmap(HMODULE module, UINT id, LoadedBitmap& out) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(static_cast<WORD>(id)), kBitmapType);
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return false;
  const QByteArray file = WithFileHeader(QByteArray(bytes, SizeofResource(module, found)));
  out.colorCount = ColorCount(file, kFileHeaderSize);
  out.image = QImage::fromData(file, "BMP");
  return !out.image.isNull();
}

COLORREF TopLeft(const QImage& image) { return CcColorRef(QColor::fromRgb(image.pixel(0, 0))); }

}  // namespace

int CcImageListColorDepth(ULONGLONG colorCount) {
  if (colorCount > 0xFFFFFF) return 24;
  if (colorCount > 0xFFFF) return 16;
  if (colorCount >= 256) return 8;
  if (colorCount < 16) return 0;
  return 4;
}

bool CcCreateImageList(CcImageList& list, HMODULE module, UINT bitmapId, int cellWidth, int grow, COLORREF mask) {
  LoadedBitmap bitmap;
  module = ModuleHolding(module, bitmapId);
  if (!LoadBitmap(module, bitmapId, bitmap)) return false;
  // The direct load: the default colour depth, cells of the given width and the bitmap's height.
  auto loadDirectly = [&](int width, COLORREF key) {
    return list.Create(width, bitmap.image.height(), 0, grow) && list.Add(bitmap.image, key) >= 0;
  };
  if (cellWidth > 0 && mask != CLR_TOPLEFT) return loadDirectly(cellWidth, mask);
  list.DeleteImageList();
  if (mask == CLR_TOPLEFT) mask = TopLeft(bitmap.image);
  if (cellWidth <= 0) cellWidth = bitmap.image.height();
  if (bitmap.colorCount > 16 &&
      list.Create(cellWidth, bitmap.image.height(), CcImageListColorDepth(bitmap.colorCount), grow) &&
      list.Add(bitmap.image, mask) >= 0)
    return true;
  return loadDirectly(cellWidth, mask);
}

bool CcCreateImageListFromResource(CcImageList& list, UINT bitmapId, int cellWidth, int grow, COLORREF mask) {
  return CcCreateImageList(list, nullptr, bitmapId, cellWidth, grow, mask);
}

int CcImageListAddBitmap(CcImageList& list, HMODULE module, UINT bitmapId) {
  LoadedBitmap bitmap;
  if (!list.IsCreated() || !LoadBitmap(ModuleHolding(module, bitmapId), bitmapId, bitmap)) return -1;
  const COLORREF mask = TopLeft(bitmap.image);
  const QSize icon = list.GetIconSize();
  QImage image = bitmap.image;
  if (image.height() != icon.height()) {
    const int width = (image.width() / image.height()) * icon.width();
    if (width <= 0) return -1;
    image = image.scaled(width, icon.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return list.Add(image, mask);
}
