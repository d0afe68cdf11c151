// Dialog units: a quarter of the dialog font's average character width across, an eighth of its height
// down, computed as the platform computes them (the width of "A".."Z" "a".."z" over 26, halved and rounded
// up; the height of the font's line).
#pragma once

#include <Base/Export.h>

#include <QFont>
#include <QRect>

class CV_EXPORT DialogUnits {
 public:
  DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
  static DialogUnits FromFont(const QFont& font);
  // The font a template names at a display scale (1.0: 96 dots per inch); the platform's shell faces are
  // the desktop's own font family, the size stays the template's.
  static QFont TemplateFont(const std::u16string& face, int pointSize, int weight, bool italic, double scale);

  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }
  int toPixelsX(int units) const;
  int toPixelsY(int units) const;
  QRect toPixels(int x, int y, int cx, int cy) const;

 private:
  int baseX_;
  int baseY_;
};
