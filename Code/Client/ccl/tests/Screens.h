// Pictures of controls for people to look at: the widget drawn at 100% and 200% into the build's screens folder
// as <name>@1x.png and <name>@2x.png; and the count of a colour's pixels in a drawing, for tests of drawing rules.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

inline void SaveScreens(QWidget& widget, const QString& name) {
  const QString folder = QStringLiteral(CV_SCREENS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (int scale : {1, 2}) {
    QPixmap picture(widget.size() * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(widget.palette().color(QPalette::Window));
    widget.render(&picture);
    const QString file = folder + QStringLiteral("/%1@%2x.png").arg(name).arg(scale);
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
  }
}

inline int Count(const QImage& image, const QColor& color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)) == color) ++n;
  return n;
}
