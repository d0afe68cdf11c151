// Bitmap files and bitmap resources as images: loading (a BMP file whose header must agree with its size), the
// size and pixels of a bitmap, resizing, a palette for bitmaps of few colours, and white turned into the
// button-face colour in a colour table.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

// The BMP file's image; a null image for a file that is not one, is cut short, or whose header promises more
// pixels than the file holds.
CV_EXPORT QImage CcLoadBitmapFile(const QString& path);
// bitmap takes the file's image (its old one is dropped first); whether it holds one now.
CV_EXPORT bool CcLoadBitmapFromFile(QImage& bitmap, const QString& path);
// bitmap takes the bitmap resource id of module (null: the library's resources, else the program's) and *palette
// its colours: the number of colours (the header's, else 2 to the bit count modulo 32), with the colour table as
// palette for up to 256, a halftone palette above; 0 (no palette, the bitmap kept) when the table cannot be read,
// as for 32 bits, or when there is no such bitmap.
CV_EXPORT ULONGLONG CcLoadBitmapWithPalette(QImage& bitmap, HMODULE module, WORD id, QVector<QRgb>* palette);
// The bitmap resource of that name (compared without case) of module (null: the program); a null image when
// there is none.
CV_EXPORT QImage CcLoadBitmapResource(HMODULE module, const char16_t* name);
CV_EXPORT QSize CcGetBitmapSize(const QImage& bitmap);
// 0xFFFFFFFF for an empty bitmap or a point outside it.
CV_EXPORT COLORREF CcGetBitmapPixel(const QImage& bitmap, int x, int y);
// 1 when stretched (or already of that size), 0 for an empty bitmap.
CV_EXPORT int CcResizeBitmap(QImage& bitmap, QSize size);
// Pure white entries of the colour table after a BITMAPINFOHEADER become the button-face colour. header points
// at the header; bytes is how many bytes may be read and written from there.
CV_EXPORT void CcMapWhiteToButtonFace(BYTE* header, size_t bytes);
