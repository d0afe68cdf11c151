#include <Ccl/Fonts.h>

#include <QApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>

namespace {

bool HaveApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// MulDiv: the product over the divisor, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(denominator) / 2;
  return static_cast<int>((product + ((product < 0) != (denominator < 0) ? -half : half)) / denominator);
}

}  // namespace

bool CcGetSystemFont(QFont* font, CcSystemFont kind) {
  if (!font || !HaveApplication()) return false;
  switch (kind) {
    case CcSystemFont::kDialog: *font = QApplication::font(); break;
    case CcSystemFont::kMessage: *font = QApplication::font("QMessageBox"); break;
    case CcSystemFont::kMenu: *font = QApplication::font("QMenu"); break;
  }
  return true;
}

CString CcGetDialogFontName(int* points) {
  QFont font;
  if (!CcGetSystemFont(&font, CcSystemFont::kMessage) || font.family().isEmpty()) {
    if (points) *points = 8;
    return CString(u"Tahoma");
  }
  if (points) *points = font.pointSize() > 0 ? font.pointSize() : CcFontHeightToPoints(font.pixelSize());
  return CString(reinterpret_cast<const char16_t*>(font.family().utf16()));
}

int CcScreenPixelsPerInch() {
  static const int dpi = [] {
    if (!HaveApplication() || !QGuiApplication::primaryScreen()) return 96;
    return static_cast<int>(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  }();
  return dpi;
}

bool CcIsLargeDpi() { return CcScreenPixelsPerInch() > 96; }

int CcFontHeightToPoints(int height) { return std::abs(MulDiv(height, 72, CcScreenPixelsPerInch())); }

int CcFontPointsFromHeight(int height) { return -height * 72 / CcScreenPixelsPerInch(); }
