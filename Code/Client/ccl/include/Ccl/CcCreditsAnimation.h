// A credits roll: a script of centred text lines, spaces and pictures rendered once into a tall image that scrolls up
// through a rectangle of a window, one step per frame. The owner drives it from a timer on its own thread
// (StepFrame, then repaint with Paint), so a test can advance it frame by frame without waiting.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

class CV_EXPORT CcCreditsAnimation {
 public:
  explicit CcCreditsAnimation(const QRect& area);
  virtual ~CcCreditsAnimation() = default;

  // A text line "FF:CC:text" in font FF and colour CC (-1: the current ones, which the line makes current).
  int AddLine(const QString& text, int font = -1, int color = -1);
  // An "S:N" line: N empty pixels.
  int AddSpace(int pixels);
  // A "B:name" line: the bitmap resource of that name of the pictures' module, centred; its white pixels let
  // the window show through, as the text's background does.
  int AddPicture(const QString& name);
  int AddFont(const QFont& font);
  int AddColor(const QColor& color);
  void SetShadowColor(std::optional<QColor> color) { shadow_ = color; }
  // The module of the pictures' bitmaps (null: the program).
  void SetPictureModule(HMODULE module) { pictures_ = module; }
  HMODULE PictureModule() const { return pictures_; }

  // Renders the script on the first frame, draws nothing, then moves the roll one step; past its end it
  // starts again from the top. A picture that cannot be loaded ends the rendering there: the lines after it
  // stay blank.
  void StepFrame();
  // Draws the visible part of the roll into the rectangle, over what the painter already drew there.
  void Paint(QPainter& painter) const;

  bool IsBuilt() const { return built_; }
  int ScrollOffset() const { return offset_; }
  int TotalHeight() const { return totalHeight_; }
  int FramePeriod() const { return 25; }
  const QRect& Area() const { return area_; }
  const QStringList& Script() const { return script_; }
  const QImage& TextImage() const { return text_; }

 protected:
  // The script of a derived roll, added on the first frame after the space that lets it enter from below.
  virtual void AddFonts() {}
  virtual void AddColors() {}
  virtual void AddScript() {}

 private:
  bool Build();
  int LineHeight(int font) const;
  QImage Picture(const QString& name) const;

  QRect area_;
  QStringList script_;
  std::vector<QFont> fonts_;
  std::vector<QColor> colors_;
  std::optional<QColor> shadow_;
  HMODULE pictures_ = nullptr;
  int step_ = 1;
  int font_ = -1;
  int color_ = -1;
  int totalHeight_ = 0;
  int offset_ = 0;
  bool built_ = false;
  QImage text_;
};
