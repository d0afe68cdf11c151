#include <Ccl/DialogUnits.h>

#include <QApplication>
#include <QFontMetrics>

#include <cmath>

namespace {

int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

DialogUnits DialogUnits::FromFont(const QFont& font) {
  QFontMetrics metrics(font);
  int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogUnits((width / 26 + 1) / 2, metrics.height());
}

QFont DialogUnits::TemplateFont(const std::u16string& face, int pointSize, int weight, bool italic, double scale) {
  QFont font = QApplication::font();
  const QString name = QString::fromStdU16String(face);
  // The platform's logical shell faces have no file of their own anywhere else; other names are looked up.
  static const QStringList kShellFaces = {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2"),
                                          QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                                          QStringLiteral("Segoe UI"), QString()};
  if (!kShellFaces.contains(name, Qt::CaseInsensitive)) font.setFamily(name);
  // The platform sizes the font in pixels from the points at the display's resolution (96 at 100%).
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pointSize * 96.0 * scale / 72.0))));
  if (weight >= 600) font.setBold(true);
  font.setItalic(italic);
  return font;
}

int DialogUnits::toPixelsX(int units) const { return MulDiv(units, baseX_, 4); }
int DialogUnits::toPixelsY(int units) const { return MulDiv(units, baseY_, 8); }

QRect DialogUnits::toPixels(int x, int y, int cx, int cy) const {
  return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(cx), toPixelsY(cy));
}
