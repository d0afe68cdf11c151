// The library's fonts: the desktop's dialog, message and menu fonts (Qt's fonts of those widgets), and the
// conversions between font heights in pixels and points at the screen's resolution.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <QFont>

enum class CcSystemFont { kDialog = 0, kMessage = 1, kMenu = 2 };

// The font of that kind; false (font untouched) without a Qt application.
CV_EXPORT bool CcGetSystemFont(QFont* font, CcSystemFont kind);
// The message font's face ("Tahoma" when there is none) and, in *points (optional), its size in points.
CV_EXPORT CString CcGetDialogFontName(int* points = nullptr);
// |height x 72 / pixels per inch|, rounded as MulDiv rounds.
CV_EXPORT int CcFontHeightToPoints(int height);
// -height x 72 / pixels per inch, truncated.
CV_EXPORT int CcFontPointsFromHeight(int height);
// The screen's vertical pixels per inch (96 without a screen), read once per process.
CV_EXPORT int CcScreenPixelsPerInch();
// More than 96 pixels per inch: the library's texts are one point larger.
CV_EXPORT bool CcIsLargeDpi();
