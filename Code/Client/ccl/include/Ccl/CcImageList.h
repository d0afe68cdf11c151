// A list of equally sized images, drawn by index: what list controls, headers, toolbars and labels of the
// library take their pictures from. Images are cut from strips (one bitmap holding the cells side by side); the
// pixels of the mask colour become transparent. The list is a value: copying it copies the images.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QList>
#include <QPixmap>
#include <QSize>

class QImage;
class QPainter;

// No mask colour: every pixel is drawn.
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

class CV_EXPORT CcImageList {
 public:
  // Makes an empty list of cells of that size with the colour depth in bits (0: the default depth) and growth.
  // Any images of a previous list are dropped. False for a size that is not positive.
  bool Create(int cx, int cy, int colorDepth, int grow);
  // Adds the cells of a strip from its left edge, as many whole cells as fit; the pixels of mask (CLR_NONE: no
  // mask) become transparent. Returns the index of the first image added, -1 when the list is not made or the
  // strip holds no whole cell.
  int Add(const QImage& strip, COLORREF mask);
  void DeleteImageList();

  bool IsCreated() const { return created_; }
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  QSize GetIconSize() const { return size_; }
  int ColorDepth() const { return depth_; }
  int Growth() const { return grow_; }
  // The image of that index; a null pixmap for an index out of range.
  QPixmap Image(int index) const;
  // Draws the image with its top-left corner at (x, y); false for an index out of range.
  bool Draw(QPainter& painter, int index, int x, int y) const;

 private:
  QList<QPixmap> images_;
  QSize size_;
  int depth_ = 0;
  int grow_ = 0;
  bool created_ = false;
};
