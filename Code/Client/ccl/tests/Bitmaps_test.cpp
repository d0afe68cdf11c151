// Bitmap files and resources, monitors, loaded modules, the wait cursor and the parent's background.
#include <Ccl/BarDrawing.h>
#include <Ccl/Bitmaps.h>
#include <Ccl/Monitors.h>
#include <Ccl/SysColor.h>

#include "data/TestDialogIds.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A BMP file of a 4 x 2, 24-bit image; height may claim more rows than the file holds.
QByteArray BmpFile(int width, int height, int rows) {
  const int stride = ((width * 24 + 31) / 32) * 4;
  QByteArray bytes(14 + 40 + stride * rows, '\0');
  auto put32 = [&bytes](int at, qint32 v) { std::memcpy(bytes.data() + at, &v, 4); };
  auto put16 = [&bytes](int at, qint16 v) { std::memcpy(bytes.data() + at, &v, 2); };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<qint32>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 24);
  for (int i = 54; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(0xFF);  // blue pixels
  return bytes;
}

QString Write(QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
  const QString path = folder.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

TEST(Bitmaps, FilesWhoseHeaderAgreesWithTheirSize) {
  QTemporaryDir folder;
  QImage bitmap;
  EXPECT_TRUE(CcLoadBitmapFromFile(bitmap, Write(folder, QStringLiteral("good.bmp"), BmpFile(4, 2, 2))));
  EXPECT_EQ(CcGetBitmapSize(bitmap), QSize(4, 2));
  EXPECT_EQ(CcGetBitmapPixel(bitmap, 1, 1), 0xFF0000u);  // blue as COLORREF
  // A header that promises more rows than the file has is refused, not read beyond the file.
  EXPECT_FALSE(CcLoadBitmapFromFile(bitmap, Write(folder, QStringLiteral("short.bmp"), BmpFile(4, 5000, 2))));
  EXPECT_TRUE(bitmap.isNull());
  QByteArray outside = BmpFile(4, 2, 2);
  const qint32 far = 100000;
  std::memcpy(outside.data() + 10, &far, 4);
  EXPECT_TRUE(CcLoadBitmapFile(Write(folder, QStringLiteral("far.bmp"), outside)).isNull());
  EXPECT_TRUE(CcLoadBitmapFile(Write(folder, QStringLiteral("tiny.bmp"), QByteArray("BM123"))).isNull());
  EXPECT_TRUE(CcLoadBitmapFile(folder.filePath(QStringLiteral("missing.bmp"))).isNull());
  // An empty bitmap has no size and no pixels; resizing to the same size leaves it.
  QImage empty;
  EXPECT_EQ(CcGetBitmapSize(empty), QSize(0, 0));
  EXPECT_EQ(CcGetBitmapPixel(empty, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CcResizeBitmap(empty, QSize(2, 2)), 0);
  QImage good = CcLoadBitmapFile(folder.filePath(QStringLiteral("good.bmp")));
  const QImage before = good;
  EXPECT_EQ(CcResizeBitmap(good, QSize(4, 2)), 1);
  EXPECT_EQ(good, before);
  EXPECT_EQ(CcResizeBitmap(good, QSize(8, 6)), 1);
  EXPECT_EQ(good.size(), QSize(8, 6));
}

TEST(Bitmaps, PalettesOfResources) {
  QImage bitmap;
  QVector<QRgb> palette;
  EXPECT_EQ(CcLoadBitmapWithPalette(bitmap, nullptr, IDB_STRIP16, &palette), 16u);
  EXPECT_EQ(palette.size(), 16);
  EXPECT_FALSE(bitmap.isNull());
  EXPECT_EQ(CcLoadBitmapWithPalette(bitmap, nullptr, IDB_STRIP24, &palette), 16777216u);
  EXPECT_EQ(palette.size(), 256);  // a halftone palette
  EXPECT_EQ(CcLoadBitmapWithPalette(bitmap, nullptr, 9999, &palette), 0u);
  EXPECT_TRUE(bitmap.isNull());
  // White entries of a colour table become the button face.
  BYTE info[40 + 8] = {};
  const DWORD size = 40;
  const WORD bits = 1;
  std::memcpy(info, &size, 4);
  std::memcpy(info + 14, &bits, 2);
  info[40] = info[41] = info[42] = 255;  // white
  info[44] = 10;                          // blue-ish, stays
  CcMapWhiteToButtonFace(info, sizeof info);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(info[42], static_cast<BYTE>(face & 0xFF));
  EXPECT_EQ(info[40], static_cast<BYTE>((face >> 16) & 0xFF));
  EXPECT_EQ(info[44], 10);
}

TEST(Monitors, ScreensModulesAndTheWaitCursor) {
  CcMonitorInfo info;
  ASSERT_TRUE(CcGetMonitorInfoFromPoint(QPoint(-5000, -5000), &info));  // nearest, even far outside
  EXPECT_EQ(info.monitor, QGuiApplication::primaryScreen()->geometry());
  EXPECT_TRUE(info.flags & CcMonitorInfo::kPrimary);
  ASSERT_TRUE(CcGetPrimaryMonitorInfo(&info));
  EXPECT_EQ(info.monitor.topLeft(), QPoint(0, 0));
  CcArray<CString> modules;
  const int count = CcGetLoadedModules(modules);
  ASSERT_GT(count, 1);
  bool library = false;
  for (int i = 0; i < count; ++i) {
    if (std::u16string(modules[i].GetString()).find(u"LIBCV_CCL") == 0) library = true;
    if (i > 0) EXPECT_LE(std::u16string(modules[i - 1].GetString()), std::u16string(modules[i].GetString()));
  }
  EXPECT_TRUE(library);
  EXPECT_EQ(CcGetLoadedModules(modules), 2 * count);  // appended again
  // The paths: the program's first, then the libraries' files as they were opened.
  CcArray<CString> paths;
  ASSERT_GT(CcGetLoadedModulePaths(paths), 1);
  EXPECT_EQ(QString::fromUtf16(paths[0].GetString()), QCoreApplication::applicationFilePath());
  bool libraryFile = false;
  for (int i = 0; i < paths.GetSize(); ++i) {
    const QFileInfo file(QString::fromUtf16(paths[i].GetString()));
    EXPECT_TRUE(file.isAbsolute()) << file.filePath().toStdString();
    if (file.fileName() == QStringLiteral("libcv_ccl.so") && file.isFile()) libraryFile = true;
  }
  EXPECT_TRUE(libraryFile);
  {
    CcWaitCursor wait;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    wait.Restore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BarDrawing, ParentBackgroundBehindAChild) {
  QWidget parent;
  parent.resize(60, 40);
  QPalette colors = parent.palette();
  colors.setColor(QPalette::Window, QColor(10, 200, 30));
  parent.setPalette(colors);
  parent.setAutoFillBackground(true);
  QWidget child(&parent);
  child.setGeometry(20, 10, 20, 20);
  QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    CcDrawParentBackground(&child, painter, nullptr);
  }
  EXPECT_EQ(picture.pixelColor(5, 5), QColor(10, 200, 30));
  QWidget orphan;
  QPainter painter(&picture);
  CcDrawParentBackground(&orphan, painter, nullptr);  // no parent: nothing
}

}  // namespace
